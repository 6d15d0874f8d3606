// Update packages: minisign signatures made at test time by Debian's minisign, the manifest's
// offer, and replacing the program folder.
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdlib>

#include "test_support.hpp"
#include "update/manifest.hpp"
#include "update/minisign.hpp"
#include "update/program_folder.hpp"

namespace vcm::update {
namespace {

using vcm::testing::file_content;
using vcm::testing::put_file;
using vcm::testing::TempFolder;
namespace sfs = std::filesystem;

// The length libsodium reports includes the terminating NUL, which the last resize drops: 3 bytes
// give a length of 5 and a result of 4 characters.
std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

// The text of the update::Failure thrown by f, or a marker when none is thrown.
template <class F>
std::string failure_text(F&& f) {
  // Only Failure is caught, so an exception of another type leaves the helper and fails the test.
  // The marker equals none of the expected messages, so a call that returns normally shows up in
  // the comparison.
  try {
    f();
  } catch (const Failure& e) {
    return e.what();
  }
  return "<no failure>";
}

// ASSERT_EQ needs a void function and leaves only this one, so after a failed command the caller
// goes on to its next line. In SetUp it still counts as a fatal failure, and gtest then does not
// run the test body.
void shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

std::array<std::uint8_t, 64> digest_of(const std::string& bytes) {
  // Added in two pieces, so the result must not depend on how the data is split: the 70003 bytes
  // of the package go in as 35001 and 35002.
  Digest digest;
  digest.add(bytes.substr(0, bytes.size() / 2));
  digest.add(bytes.substr(bytes.size() / 2));
  return digest.finish();
}

// Two keys and a package signed by the first, every way minisign can.
struct Signed : ::testing::Test {
  TempFolder tmp;
  // 70003 bytes, long enough for the truncated case to cut it at 65536 and lose real data.
  std::string package = std::string(70000, 'p') + "end";
  void SetUp() override {
    put_file(tmp / "package.tar.gz", package);
    // -W leaves the secret key without a password; otherwise minisign would ask for one and the
    // signing commands could not run unattended.
    for (const char* key : {"ours", "theirs"})
      shell("minisign -G -W -p " + (tmp / key).string() + ".pub -s " + (tmp / key).string() + ".key >/dev/null");
    // Without -x the signature lands beside the package as package.tar.gz.minisig, the default
    // argument of signature(). The -t text is the trusted comment that one case alters.
    shell("minisign -S -s " + (tmp / "ours.key").string() + " -m " + (tmp / "package.tar.gz").string() +
          " -t 'release 1.2.0' >/dev/null");
    // -l signs the file itself instead of its hash. The -x name keeps this signature from
    // overwriting the good one.
    shell("minisign -S -l -s " + (tmp / "ours.key").string() + " -m " + (tmp / "package.tar.gz").string() + " -x " +
          (tmp / "legacy.minisig").string() + " >/dev/null");
    shell("minisign -S -s " + (tmp / "theirs.key").string() + " -m " + (tmp / "package.tar.gz").string() + " -x " +
          (tmp / "theirs.minisig").string() + " >/dev/null");
  }
  PublicKey key() { return *parse_public_key(base64(file_content(tmp / "ours.pub"))); }
  std::string signature(const char* file = "package.tar.gz.minisig") { return base64(file_content(tmp / file)); }
};

TEST_F(Signed, OnlyAPrehashedSignatureByTheTrustedKeyOverTheWholePackagePasses) {
  EXPECT_EQ(signature_problem(key(), signature(), digest_of(package)), std::nullopt);

  std::string tampered = package;
  tampered[100] = 'q';
  std::string minisig = file_content(tmp / "package.tar.gz.minisig");
  std::string comment_changed = minisig;
  // Both texts are 13 characters long, so the layout of the signature file stays as it was and
  // only the comment's content differs.
  comment_changed.replace(comment_changed.find("release 1.2.0"), 13, "release 9.9.9");
  // Each case departs in one respect from the combination that has just passed. Tampering and
  // truncation share a message because both show only as a different digest. Cutting 20 bytes off
  // the end hits the last line, the signature over the trusted comment.
  const struct {
    const char* what;
    std::string signature;
    std::string package;
    std::string problem;
  } cases[] = {
      {"tampered package", signature(), tampered, "更新檔的簽章不符，檔案可能損壞或遭竄改"},
      {"truncated download", signature(), package.substr(0, 65536), "更新檔的簽章不符，檔案可能損壞或遭竄改"},
      {"another key", signature("theirs.minisig"), package, "更新檔不是用本程式信任的金鑰簽署的"},
      {"legacy signature", signature("legacy.minisig"), package, "更新檔的簽章不是本程式接受的格式"},
      {"trusted comment changed", base64(comment_changed), package, "更新檔簽章的附註不符，簽章可能遭竄改"},
      {"signature cut short", base64(minisig.substr(0, minisig.size() - 20)), package, "更新檔的簽章格式不正確"},
      {"not base64", "@@@", package, "更新檔的簽章格式不正確"},
      {"empty", "", package, "更新檔的簽章格式不正確"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(signature_problem(key(), c.signature, digest_of(c.package)), c.problem) << c.what;
}

TEST_F(Signed, APublicKeyIsTheBase64OfTheWholeKeyFile) {
  const std::string text = base64(file_content(tmp / "ours.pub"));
  // 152 base64 characters stand for 112 to 114 bytes. The key line alone has 56 characters, so
  // this shows that the comment line is encoded along with it.
  EXPECT_EQ(text.size(), 152u);
  EXPECT_TRUE(parse_public_key(text).has_value());
  // The 100 characters are still valid base64, being a multiple of four, but decode to 75 bytes
  // and so end inside the key line. The last entry is a secret key file.
  for (const std::string& bad : {std::string(""), base64("untrusted comment: x\n"), base64("RWQ=\n"),
                                 text.substr(0, 100), base64(file_content(tmp / "ours.key"))})
    EXPECT_EQ(parse_public_key(bad), std::nullopt) << bad;
}

TEST(Versions, SemanticVersionOrder) {
  // The order is that of a relative to b, exactly -1, 0 or 1, and nullopt when a version cannot be
  // read. 1.2.0 against 1.10.0 needs a comparison by number, 2 below 10, where plain text would
  // put them the other way round.
  const struct {
    const char* a;
    const char* b;
    std::optional<int> order;
  } cases[] = {
      {"1.1.5", "1.1.5", 0},
      {"1.1.6", "1.1.5", 1},
      {"1.2.0", "1.10.0", -1},
      {"2.0.0", "1.99.99", 1},
      {"v1.2.0", "1.2.0", 0},
      {"1.2.0-beta.1", "1.2.0", -1},
      {"1.2.0-beta.2", "1.2.0-beta.10", -1},
      {"1.2.0-alpha", "1.2.0-alpha.1", -1},
      {"1.2.0-1", "1.2.0-alpha", -1},
      {"1.2.0+build.7", "1.2.0", 0},
      {"1.2", "1.2.0", std::nullopt},
      {"01.2.0", "1.2.0", std::nullopt},
      {"1.2.x", "1.2.0", std::nullopt},
      {"", "1.2.0", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(compare_versions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

TEST(Manifest, OffersOnlyANewerVersionWithAPackageForThisBuild) {
  const auto manifest = [](const char* version, nlohmann::json platforms) {
    return nlohmann::json{{"version", version}, {"notes", "修正"}, {"pub_date", "2026-12-01"}, {"platforms", platforms}}
        .dump();
  };
  // One entry names the package kind and the other only the platform, so the url in the offer
  // tells which of them was chosen.
  const nlohmann::json both = {{"linux-x86_64-tar", {{"url", "https://x/tar"}, {"signature", "s1"}}},
                               {"linux-x86_64", {{"url", "https://x/any"}, {"signature", "s2"}}}};
  const auto offer = read_manifest(manifest("1.2.0", both), "1.1.5", "tar");
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->url, "https://x/tar");
  EXPECT_EQ(offer->notes, "修正");
  // "deb" has no entry of its own, so the general platform entry is used.
  EXPECT_EQ(read_manifest(manifest("1.2.0", both), "1.1.5", "deb")->url, "https://x/any");
  EXPECT_EQ(read_manifest(manifest("1.1.5", both), "1.1.5", "tar"), std::nullopt);
  // An older version without any platforms is no offer rather than a failure: the version has to
  // be compared before a package is looked for. The darwin case below, with a newer version, does
  // fail.
  EXPECT_EQ(read_manifest(manifest("1.0.0", nlohmann::json::object()), "1.1.5", "tar"), std::nullopt);

  const struct {
    std::string text;
    std::string problem;
  } refused[] = {
      {"<html>", "更新資訊不是可讀的格式"},
      {"[]", "更新資訊不是可讀的格式"},
      {R"({"platforms":{}})", "更新資訊缺少版本號碼"},
      {manifest("1.2", both), "更新資訊的版本號碼不正確：1.2"},
      {manifest("1.2.0", {{"darwin-x86_64", {{"url", "u"}, {"signature", "s"}}}}),
       "這個版本沒有提供本電腦可用的更新檔"},
      {manifest("1.2.0", {{"linux-x86_64", {{"url", "u"}}}}), "更新資訊缺少更新檔的位址或簽章"},
  };
  for (const auto& c : refused)
    EXPECT_EQ(failure_text([&] { read_manifest(c.text, "1.1.5", "tar"); }), c.problem) << c.text;
}

// A program folder with a program that says which it is.
void program_folder(const sfs::path& folder, const std::string& version) {
  put_file(folder / "vossara-case-manager", "#!/bin/sh\necho " + version + "\n");
  // Replaces the permissions with the owner's read, write and execute, since a freshly written
  // script could not be run.
  sfs::permissions(folder / "vossara-case-manager", sfs::perms::owner_all);
  put_file(folder / "resources/notes.txt", version);
}

TEST(ProgramFolder, IsReplacedWholeOrNotAtAll) {
  TempFolder tmp;
  const sfs::path installed = tmp / "lib/vossara-case-manager";
  program_folder(installed, "1.1.5");
  program_folder(tmp / "release/vossara-case-manager", "1.2.0");
  // -C makes the program folder the top entry of the archive, without the release path in front.
  shell("tar -czf " + (tmp / "new.tar.gz").string() + " -C " + (tmp / "release").string() + " vossara-case-manager");

  // A replacement whose last move fails: the old program is back, and nothing is left beside it.
  const Rename failing_move_in = [&](const sfs::path& from, const sfs::path& to) {
    // Matching the source name as well as the target lets other moves through. Putting the old
    // program back also ends at installed, and gets through because its source has a different
    // file name.
    if (to == installed && from.filename() == "vossara-case-manager") {
      errno = EACCES;
      return -1;
    }
    return system_rename(from, to);
  };
  EXPECT_EQ(failure_text([&] {
              replace_program_folder(installed, tmp / "new.tar.gz", "vossara-case-manager", failing_move_in);
            }),
            "無法放入新版程式，已保留目前的版本：Permission denied");
  EXPECT_EQ(file_content(installed / "resources/notes.txt"), "1.1.5");
  EXPECT_EQ(vcm::testing::all_names(tmp / "lib"), std::set<std::string>{"vossara-case-manager"});

  replace_program_folder(installed, tmp / "new.tar.gz", "vossara-case-manager");
  EXPECT_EQ(file_content(installed / "resources/notes.txt"), "1.2.0");
  EXPECT_EQ(vcm::testing::all_names(tmp / "lib"), std::set<std::string>{"vossara-case-manager"});

  // An archive without the program, or not an archive: refused, the program untouched.
  put_file(tmp / "empty/readme.txt", "x");
  shell("tar -czf " + (tmp / "empty.tar.gz").string() + " -C " + (tmp / "empty").string() + " .");
  put_file(tmp / "broken.tar.gz", "not gzip");
  EXPECT_EQ(failure_text([&] { replace_program_folder(installed, tmp / "empty.tar.gz", "vossara-case-manager"); }),
            "更新檔裡沒有程式");
  // Only the start of the message is compared, which leaves the wording of the detail after it
  // free.
  EXPECT_TRUE(failure_text([&] {
                replace_program_folder(installed, tmp / "broken.tar.gz", "vossara-case-manager");
              }).starts_with("無法解開更新檔："));
  EXPECT_EQ(file_content(installed / "resources/notes.txt"), "1.2.0");
  EXPECT_EQ(vcm::testing::all_names(tmp / "lib"), std::set<std::string>{"vossara-case-manager"});
}

}  // namespace
}  // namespace vcm::update
