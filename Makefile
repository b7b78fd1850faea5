# make run     - install what is missing, build, open the program's window
# make test    - install what is missing, build, run every test through CTest
# make package - install what is missing, build, make the Debian package with CPack
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

BUILD_PACKAGES := cmake g++ make pkg-config libwebkit2gtk-4.1-dev libsoup-3.0-dev \
                  libbrotli-dev libssl-dev libgtest-dev fonts-noto-cjk \
                  fonts-morisawa-bizud-gothic
TEST_PACKAGES := chromium xvfb xauth x11-utils x11-apps imagemagick webkit2gtk-driver xdotool poppler-utils \
                 desktop-file-utils appstream lintian clang-format
PACKAGE_PACKAGES := dpkg-dev file
RUN_PACKAGES := xvfb xauth

SUDO := $(if $(filter 0,$(shell id -u)),,sudo)

# Installs the Debian packages of $(1) that are not installed yet.
define install_missing
	@missing=$$(for p in $(1); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed$$' || echo $$p; \
	done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing missing packages:" $$missing; \
	  $(SUDO) apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q --no-install-recommends $$missing; \
	fi
endef

.PHONY: run test build package deps-build deps-test deps-run deps-package node-packages clean

run: deps-run build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(BUILD_DIR)/bin/belmora-trial; \
	else \
	  echo "No display found: starting the window under xvfb-run, where it cannot be seen."; \
	  xvfb-run -a -s "-screen 0 1280x900x24" $(BUILD_DIR)/bin/belmora-trial; \
	fi

# Configures every time, requiring the test tools, so that suites left out by an earlier
# configure (without the tools) are added.
test: deps-test node-packages
	cmake -S . -B $(BUILD_DIR) -DBELMORA_REQUIRE_TEST_TOOLS=ON
	cmake --build $(BUILD_DIR) -j $(JOBS)
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# CMake's generate step writes cmake_install.cmake, whatever the generator: a folder
# without it holds no finished configuration (none ran, or the last one failed).
build: deps-build
	@[ -f $(BUILD_DIR)/cmake_install.cmake ] || cmake -S . -B $(BUILD_DIR)
	cmake --build $(BUILD_DIR) -j $(JOBS)

package: deps-package build
	cd $(BUILD_DIR) && cpack

deps-build:
	$(call install_missing,$(BUILD_PACKAGES))

deps-test: deps-package
	$(call install_missing,$(TEST_PACKAGES))
	@command -v node >/dev/null && command -v npm >/dev/null || { \
	  $(SUDO) apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q --no-install-recommends nodejs npm; }

deps-package: deps-build
	$(call install_missing,$(PACKAGE_PACKAGES))

deps-run: deps-build
	@[ -n "$$DISPLAY$$WAYLAND_DISPLAY" ] || { $(call install_missing,$(RUN_PACKAGES)); }

node-packages: node_modules/.package-lock.json

node_modules/.package-lock.json: package.json package-lock.json
	npm ci --no-audit --no-fund
	@touch $@

clean:
	rm -rf $(BUILD_DIR)
