// Publishing releases, the update manifest and the release files over real HTTP.
#include "server/releases/release_store.h"
#include "server/tests/signature_text.h"
#include "server/tests/test_store.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace brambledock::store::testing {
namespace {

// Publishes straight through publish_release on the store's own database and release folder while
// its server runs, so the tests then see over HTTP what the server makes of it. The result is
// handed back unchecked, because some tests expect a refusal.
Result<PublishedRelease> publish(TestStore& store, const ReleaseFiles& files, const std::string& version,
                                 const std::string& date = "2024-05-01T10:00:00Z") {
    auto database = store.open_database();
    ReleaseToPublish release;
    release.version = version;
    release.notes = "Corrections et nouveautés";
    release.pub_date = date;
    release.file = files.file;
    release.signature_text = files.signature_text;
    return publish_release(database, store.release_folder(), release, 1'700'000'000);
}

// Follows one release from publishing to download: 204 with no body while there is nothing to
// offer, then a manifest, then the bytes behind the manifest's URL.
TEST(ReleasesApi, ManifestPointsAtAFileTheServerServes) {
    TestStore store;
    TemporaryFolder folder;
    auto client = store.client();
    const auto nothing = client.Get("/api/updates.php");
    EXPECT_EQ(nothing->status, 204);
    EXPECT_TRUE(nothing->body.empty());

    const auto files = make_release_files(folder.path(), "0.2.0");
    // Published with a leading "v"; the manifest below must give the bare "0.2.0".
    const auto published = publish(store, files, "v0.2.0");
    ASSERT_TRUE(published.ok()) << published.error();

    const auto answer = client.Get("/api/updates.php");
    ASSERT_EQ(answer->status, 200);
    const auto manifest = json_of(answer);
    EXPECT_EQ(manifest["version"], "0.2.0");
    EXPECT_EQ(manifest["notes"], "Corrections et nouveautés");
    EXPECT_EQ(manifest["pub_date"], "2024-05-01T10:00:00Z");
    ASSERT_EQ(manifest["platforms"].size(), 1u);
    const auto& entry = manifest["platforms"]["linux-x86_64"];
    // The manifest carries the whole signature file as Base64, not just the signature line in it.
    EXPECT_EQ(entry["signature"], base64(files.signature_text));
    const auto url = entry["url"].get<std::string>();
    ASSERT_TRUE(url.starts_with(store.address() + "/releases/")) << url;
    EXPECT_TRUE(url.ends_with("/BrambleDock_0.2.0.AppImage")) << url;

    // The client already knows the host, so the address is cut off and only the path is requested.
    const auto download = client.Get(url.substr(store.address().size()));
    ASSERT_EQ(download->status, 200);
    EXPECT_EQ(download->body, files.content);
    EXPECT_EQ(download->get_header_value("Content-Length"), std::to_string(files.content.size()));
    EXPECT_EQ(download->get_header_value("Content-Type"), "application/octet-stream");

    // Only that exact path names the file.
    const auto id = url.substr(store.address().size() + 10,
                               url.find('/', store.address().size() + 10) - store.address().size() - 10);
    // `id` is what stands between "/releases/" (10 characters) and the next slash. With id 1, the
    // list tries a wrong name, an encoded climb out of the folder, a missing name, and "01", which
    // must not pass for 1. The last two paths are wrapped in std::string because the list needs a
    // single element type.
    for (const auto& path :
         {"/releases/" + id + "/other.AppImage", "/releases/" + id + "/..%2F..%2Fstore.db",
          "/releases/" + id + "/", "/releases/" + id, "/releases/0" + id + "/BrambleDock_0.2.0.AppImage",
          std::string("/releases/x/BrambleDock_0.2.0.AppImage"), std::string("/releases/99/store.db")}) {
        const auto result = client.Get(path);
        ASSERT_TRUE(result) << path;
        EXPECT_EQ(result->status, 404) << path;
    }
}

// X-Accel-Redirect tells nginx to send the file itself, so the store answers 200 with an empty
// body and only names the file.
TEST(ReleasesApi, WithAccelRedirectAReleaseFileIsHandedToNginxByItsStoredName) {
    auto settings = TestStore::quiet_settings();
    settings.accel_redirect_prefix = "/store-files";
    TestStore store(settings);
    TemporaryFolder folder;
    const auto files = make_release_files(folder.path(), "0.2.0");
    ASSERT_TRUE(publish(store, files, "v0.2.0").ok());
    auto client = store.client();
    const auto url =
        json_of(client.Get("/api/updates.php"))["platforms"]["linux-x86_64"]["url"].get<std::string>();
    const auto path = url.substr(store.address().size());

    const auto handed = client.Get(path);
    ASSERT_EQ(handed->status, 200);
    EXPECT_TRUE(handed->body.empty());
    const auto target = handed->get_header_value("X-Accel-Redirect");
    ASSERT_TRUE(target.starts_with("/store-files/")) << target;
    // "/store-files/" is 13 characters long; what follows it is the file's path relative to the
    // release folder.
    EXPECT_EQ(read_file(store.release_folder() / target.substr(13)), files.content);
    // Cutting at the last slash keeps the valid id and changes only the file name, which must give
    // a 404 without the header.
    const auto unknown = client.Get(path.substr(0, path.rfind('/')) + "/other.AppImage");
    EXPECT_EQ(unknown->status, 404);
    EXPECT_FALSE(unknown->has_header("X-Accel-Redirect"));
}

TEST(ReleasesApi, TheNewestVersionIsOffered) {
    TestStore store;
    TemporaryFolder folder;
    // The order tells apart the ways to choose: compared as text, 0.9.0 would beat 0.10.0, and the
    // last one published is 0.10.0-rc.1, a pre-release that ranks below 0.10.0. Each file has its
    // own content, "build 0.10.0" for instance.
    for (const auto* version : {"0.2.0", "0.10.0", "0.9.0", "0.10.0-rc.1"}) {
        ASSERT_TRUE(publish(store,
                            make_release_files(folder.path(), version, std::string("build ") + version),
                            version)
                        .ok());
    }
    auto client = store.client();
    auto manifest = json_of(client.Get("/api/updates.php"));
    EXPECT_EQ(manifest["version"], "0.10.0");

    // Publishing the same version again replaces its file.
    ASSERT_TRUE(publish(store, make_release_files(folder.path(), "0.10.0", "rebuilt"), "0.10.0").ok());
    // The URL is read again from a fresh manifest, so the test holds whether or not replacing a
    // release changes its address.
    manifest = json_of(client.Get("/api/updates.php"));
    const auto url = manifest["platforms"]["linux-x86_64"]["url"].get<std::string>();
    EXPECT_EQ(client.Get(url.substr(store.address().size()))->body, "rebuilt");
}

TEST(ReleasesApi, PublishingRefusesFaultyReleasesAndRecordsNothing) {
    TestStore store;
    TemporaryFolder folder;
    const auto good = make_release_files(folder.path(), "0.2.0");
    auto not_minisign = good;
    not_minisign.signature_text = "-----BEGIN PGP SIGNATURE-----\nabc\n-----END PGP SIGNATURE-----\n";
    // Same folder and version as `good`, hence the same path: the file on disk is empty from here
    // on. The cases that use it with another fault must therefore be refused for that fault, not
    // for the empty file.
    auto empty = make_release_files(folder.path(), "0.2.0", "");
    auto missing = good;
    missing.file = folder.path() / "absent.AppImage";
    auto unsigned_version = good;
    // Removes the 14 characters of the tab and "version:0.2.0" from the trusted comment, leaving
    // its timestamp and file fields in place.
    unsigned_version.signature_text.replace(unsigned_version.signature_text.find("\tversion:0.2.0"), 14, "");

    // `files` points at the locals above. `error_part` is only a piece of the expected message, so
    // the rest of its wording can change freely.
    struct Case {
        const ReleaseFiles* files;
        const char* version;
        const char* date;
        const char* error_part;
    };
    const Case cases[] = {
        {&good, "0.2", "2024-05-01T10:00:00Z", "not a semantic version"},
        {&good, "latest", "2024-05-01T10:00:00Z", "not a semantic version"},
        {&good, "0.2.0", "2024-05-01", "RFC 3339"},
        {&not_minisign, "0.2.0", "2024-05-01T10:00:00Z", "not a minisign signature"},
        {&unsigned_version, "0.2.0", "2024-05-01T10:00:00Z", "no version: field"},
        {&good, "0.3.0", "2024-05-01T10:00:00Z", "signed for version 0.2.0, not 0.3.0"},
        {&empty, "0.2.0", "2024-05-01T10:00:00Z", "empty"},
        {&missing, "0.2.0", "2024-05-01T10:00:00Z", "cannot read"},
    };
    for (const auto& c : cases) {
        const auto result = publish(store, *c.files, c.version, c.date);
        ASSERT_FALSE(result.ok()) << c.error_part;
        EXPECT_NE(result.error().find(c.error_part), std::string::npos) << result.error();
    }
    // Still 204 after all the refusals: none of them left a release that the manifest would offer.
    auto client = store.client();
    EXPECT_EQ(client.Get("/api/updates.php")->status, 204);
}

// Checks the accepted form against the real tool, since the other tests use made-up signature
// text. It is skipped where the shell cannot find minisign.
TEST(ReleasesApi, AcceptsARealMinisignSignature) {
    if (std::system("command -v minisign >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "minisign is not installed";
    }
    TestStore store;
    TemporaryFolder folder;
    auto files = make_release_files(folder.path(), "1.4.2");
    const auto key = (folder.path() / "release.key").string();
    const auto public_key = (folder.path() / "release.pub").string();
    // -W creates the key without a password, so nothing waits for input. The quotes are needed
    // because the file name contains a space. The trusted comment given with -t must carry the
    // version published below, as a mismatch is refused.
    const auto sign = "minisign -G -W -s '" + key + "' -p '" + public_key +
                      "' >/dev/null && minisign -S -s '" + key + "' -m '" + files.file.string() +
                      "' -t 'timestamp:1\tfile:app\tversion:1.4.2' >/dev/null";
    ASSERT_EQ(std::system(sign.c_str()), 0);
    // minisign writes to the file's name plus ".minisig", which is the path in `files.signature`,
    // so the made-up text there has been replaced and has to be read again.
    files.signature_text = read_file(files.signature);
    const auto published = publish(store, files, "1.4.2");
    EXPECT_TRUE(published.ok()) << published.error();
}

} // namespace
} // namespace brambledock::store::testing
