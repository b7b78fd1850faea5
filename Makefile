# make run  - install what is missing, build, open the program's window
# make test - install what is missing, build, run every test through CTest
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

BUILD_PACKAGES := cmake g++ make pkg-config libwebkit2gtk-4.1-dev libsoup-3.0-dev \
                  libbrotli-dev libssl-dev libgtest-dev fonts-noto-cjk
TEST_PACKAGES := chromium xvfb xauth x11-utils imagemagick webkit2gtk-driver xdotool poppler-utils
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

.PHONY: run test build deps-build deps-test deps-run node-packages clean

run: deps-run build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(BUILD_DIR)/bin/belmora-trial; \
	else \
	  echo "No display found: starting the window under xvfb-run, where it cannot be seen."; \
	  xvfb-run -a -s "-screen 0 1280x900x24" $(BUILD_DIR)/bin/belmora-trial; \
	fi

test: deps-test node-packages build
	cd $(BUILD_DIR) && ctest --output-on-failure

build: deps-build
	@[ -f $(BUILD_DIR)/CMakeCache.txt ] || cmake -S . -B $(BUILD_DIR)
	cmake --build $(BUILD_DIR) -j $(JOBS)

deps-build:
	$(call install_missing,$(BUILD_PACKAGES))

deps-test: deps-build
	$(call install_missing,$(TEST_PACKAGES))
	@command -v node >/dev/null && command -v npm >/dev/null || { \
	  $(SUDO) apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q --no-install-recommends nodejs npm; }

deps-run: deps-build
	@[ -n "$$DISPLAY$$WAYLAND_DISPLAY" ] || { $(call install_missing,$(RUN_PACKAGES)); }

node-packages: node_modules/.package-lock.json

node_modules/.package-lock.json: package.json package-lock.json
	npm ci --no-audit --no-fund
	@touch $@

clean:
	rm -rf $(BUILD_DIR)
