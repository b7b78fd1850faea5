// The compiled-in table must be exactly the page folder as served: every file, byte for
// byte with the program's version written in, with the hashes the packer computes from it.
#include "assets/asset_catalog.h"
#include "assets/brotli_decode.h"
#include "config.h"
#include "packer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace belmora::assets {
namespace {

TEST(BuiltInCatalog, HoldsEveryFileOfThePageFolder) {
    // Packs the page folder anew while the test runs, so a table compiled from older pages or
    // another version no longer matches.
    const auto expected = packer::pack(packer::readPageFolder(BELMORA_PAGE_FOLDER), kVersion);
    const AssetCatalog& catalog = builtInCatalog();
    // The loop below only looks up names found in the folder. A file that is in the table but no
    // longer in the folder shows up through this count alone.
    ASSERT_EQ(catalog.assets.size(), expected.files.size());
    for (const auto& source : packer::readPageFolder(BELMORA_PAGE_FOLDER)) {
        // Keys in the table are request paths with a leading slash, while the packer's names have
        // none.
        const Asset* asset = catalog.find("/" + source.name);
        // Ends the test here, because the next line dereferences `asset`.
        ASSERT_NE(asset, nullptr) << source.name;
        // The table holds compressed content, so it is unpacked first and then compared with the
        // text after the version has been written in, not with the raw file.
        EXPECT_EQ(decompress(*asset), packer::servedText(source.name, source.content, kVersion)) << source.name;
    }
    // Both sides are turned into vectors of strings to be comparable. The order of the hashes
    // counts too.
    EXPECT_EQ(std::vector<std::string>(catalog.globalScriptHashes.begin(), catalog.globalScriptHashes.end()),
              expected.globalScriptHashes);
    // As with the files, the count reveals a page that only the table has; the loop then asks for
    // each expected page by its key.
    ASSERT_EQ(catalog.pageScriptHashes.size(), expected.pageScriptHashes.size());
    for (const auto& page : expected.pageScriptHashes) {
        const auto hashes = catalog.inlineScriptHashes(page.pageKey);
        EXPECT_EQ(std::vector<std::string>(hashes.begin(), hashes.end()), page.hashes) << page.pageKey;
    }
}

// The test above would still pass if a page file vanished from the folder and the table alike,
// since it compares the two with each other. This one compares the table with names written out
// here, so adding, removing or renaming a page file means changing the list by hand.
TEST(BuiltInCatalog, HoldsThe106PageFilesAndTheSixInlineScripts) {
    // The names stand in byte order, where `-` comes before `.` and `.` before letters:
    // `/annual-inspection-menu.html`, `/annual-inspection.css`, `/annual-inspections.html`. A new
    // name has to go in its place, because the comparison below includes the order.
    const std::vector<std::string> expected = {
        "/annual-batch-print.html",
        "/annual-batch-print.js",
        "/annual-inspection-menu.html",
        "/annual-inspection-menu.js",
        "/annual-inspection.css",
        "/annual-inspection.html",
        "/annual-inspection.js",
        "/annual-inspections.html",
        "/annual-inspections.js",
        "/annual-menu-link.js",
        "/annual-menu-report.js",
        "/annual-records.js",
        "/annual-report-print.css",
        "/annual-report-print.html",
        "/annual-report-print.js",
        "/annual-report-sheet.js",
        "/annual-table.js",
        "/annual-year.js",
        "/app-dialog.js",
        "/app.css",
        "/backups.js",
        "/company-form.html",
        "/company-form.js",
        "/contacts-addresses.js",
        "/customers.html",
        "/customers.js",
        "/data-file.js",
        "/data-transfer.css",
        "/data-transfer.html",
        "/data-transfer.js",
        "/demo-seed.js",
        "/energy-meter-form.html",
        "/energy-meter-form.js",
        "/equipment-form.html",
        "/equipment-form.js",
        "/equipment-ledger.html",
        "/equipment-ledger.js",
        "/equipment-types.js",
        "/firebase-config.js",
        "/form-keys.js",
        "/form-saving.js",
        "/form-utils.js",
        "/header-home-link.js",
        "/home.html",
        "/index.html",
        "/input-guide.html",
        "/inspection-annual.js",
        "/inspection-calc.js",
        "/inspection-dates.js",
        "/inspection-flow.js",
        "/inspection-records.js",
        "/inspection-review.js",
        "/inspection-section.html",
        "/inspection-section.js",
        "/inspection-utils.js",
        "/inspector-info.html",
        "/inspector-info.js",
        "/local-firestore.js",
        "/monthly-batch-print.css",
        "/monthly-batch-print.html",
        "/monthly-batch-print.js",
        "/monthly-inspection-menu.html",
        "/monthly-inspection-menu.js",
        "/monthly-inspection.html",
        "/monthly-inspection.js",
        "/monthly-report-print.css",
        "/monthly-report-print.html",
        "/monthly-report-print.js",
        "/monthly-report-template.html",
        "/onboarding-prefs.js",
        "/past-annual.js",
        "/past-records-annual.js",
        "/past-records.css",
        "/past-records.js",
        "/photo-images.js",
        "/report-pdf.js",
        "/report-photos.js",
        "/report-sheet.js",
        "/review-panel.js",
        "/row-controls.js",
        "/section-datetime.js",
        "/section-frame.js",
        "/section-hv-panel.js",
        "/section-meter.js",
        "/section-notes.js",
        "/section-photos.css",
        "/section-photos.js",
        "/section-points.js",
        "/section-transformer.js",
        "/site-contacts-editor.js",
        "/site-form.html",
        "/site-form.js",
        "/site-records.js",
        "/site-search.js",
        "/sites.html",
        "/store-batches.js",
        "/store-paths.js",
        "/store-references.js",
        "/store-rows.js",
        "/store-transfer.js",
        "/transformer-form.html",
        "/transformer-form.js",
        "/value-helpers.js",
        "/version-check.js",
        "/version-display.js",
        "/version.js",
    };
    const AssetCatalog& catalog = builtInCatalog();
    std::vector<std::string> keys;
    // Copies each key into a string of its own, so the keys can be compared with the list above.
    for (const Asset& asset : catalog.assets) keys.emplace_back(asset.key);
    EXPECT_EQ(keys, expected);
    // A fixed count, unlike the comparison above with what the packer computes, so a change in the
    // number of global scripts has to be entered here as well.
    EXPECT_EQ(catalog.globalScriptHashes.size(), 74u);

    std::vector<std::string> pagesWithInlineScripts;
    for (const PageScriptHashes& page : catalog.pageScriptHashes) {
        pagesWithInlineScripts.emplace_back(page.pageKey);
        // One inline script per page, and six pages below, make the six of the test's name. A
        // second script in a page fails here with the page's key.
        EXPECT_EQ(page.hashes.size(), 1u) << page.pageKey;
    }
    // The table lists only pages that have an inline script. A page that gains its first or loses
    // its last one changes this list, and the order is compared as well.
    EXPECT_EQ(pagesWithInlineScripts,
              (std::vector<std::string>{"/customers.html", "/equipment-ledger.html", "/home.html", "/index.html",
                                        "/input-guide.html", "/monthly-inspection.html"}));
}

}  // namespace
}  // namespace belmora::assets
