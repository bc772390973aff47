/*
 * Checks that a version can be read from the note inside an ELF executable, and from a release
 * that is either such an executable or an archive holding one. The fixtures build a tiny valid
 * file, and the tests then damage single fields at known offsets. A file without a usable note
 * gives no version, while one that cannot be read at all is a failure, and the tests keep these
 * two results apart.
 */
#include "updates/package_version.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/config.h"
#include "support/temp_folder.h"
#include "updates/support/update_fixture.h"

namespace bq::updates {
namespace {

using testing::release_archive;
using testing::release_executable;

// The span only borrows the string's bytes, which is enough because the call ends before the
// string can go away.
std::optional<std::string> version_of(const std::string& bytes) {
  return version_in_executable(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

void put_u32(std::string& bytes, std::size_t at, std::uint32_t value) {
  // Writes the lowest byte first, as a little-endian file needs: 1000 (0x3E8) becomes E8 03 00 00.
  // The four bytes must already exist.
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

// Offsets inside release_executable's file: the program header and the note.
constexpr std::size_t segment = 64, note = 120;

// The ELF header takes 64 bytes and one program header 56, which puts the note at 120. Within the
// note, the description size is at +4, the type at +8, the owner at +12 and the version text at
// +24.
TEST(VersionInExecutable, ReadsTheNoteOnlyWhereAnElfFileHoldsIt) {
  struct Case {
    std::string name;
    std::string bytes;
    std::optional<std::string> version;
  };
  // Starts from a good file and applies one change, so a rejected case can be blamed on that
  // change alone.
  auto changed = [](std::string_view version, auto change) {
    std::string bytes = release_executable(version);
    change(bytes);
    return bytes;
  };
  const std::vector<Case> cases = {
      {"a version", release_executable("2027.1.5+3", "rest of the program"), "2027.1.5+3"},
      {"64 characters, no NUL", release_executable(std::string(64, '7')), std::string(64, '7')},
      {"no note segment", release_executable(""), std::nullopt},
      {"an empty version", changed("1.0.0", [](std::string& b) { b.replace(note + 24, 5, 5, '\0'); }), std::nullopt},
      {"another owner", changed("1.0.0", [](std::string& b) { b[note + 12] = 'b'; }), std::nullopt},
      {"another note type", changed("1.0.0", [](std::string& b) { put_u32(b, note + 8, 2); }), std::nullopt},
      {"a 32-bit file", changed("1.0.0", [](std::string& b) { b[4] = 1; }), std::nullopt},
      {"a big-endian file", changed("1.0.0", [](std::string& b) { b[5] = 2; }), std::nullopt},
      {"not an ELF file", changed("1.0.0", [](std::string& b) { b[1] = 'X'; }), std::nullopt},
      {"a description longer than the segment", changed("1.0.0", [](std::string& b) { put_u32(b, note + 4, 1000); }),
       std::nullopt},
      {"a segment past the end", changed("1.0.0", [](std::string& b) { put_u32(b, segment + 8, 70000); }),
       std::nullopt},
      {"cut inside the note", release_executable("1.0.0").substr(0, note + 30), std::nullopt},
      {"cut inside the header", release_executable("1.0.0").substr(0, 40), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(version_of(c.bytes), c.version) << c.name;
}

TEST(VersionInExecutable, FindsTheNoteAfterOtherNotesOfAnEightByteAlignedSegment) {
  std::string bytes = release_executable("3.1.4");
  // A GNU property note first (owner "GNU", its description at offset 16), then ours.
  std::string gnu(16 + 16, '\0');
  put_u32(gnu, 0, 4);
  put_u32(gnu, 4, 16);
  put_u32(gnu, 8, 5);
  gnu.replace(12, 3, "GNU");
  // Our note is 12 bytes of header, 12 of owner and a 64-byte description, 88 in total.
  std::string ours = bytes.substr(note, 12 + 12 + 64);
  bytes = bytes.substr(0, note) + gnu + ours;
  // The segment size must grow to 32 + 88 = 120, or the second note would lie partly outside the
  // segment. The next line sets the alignment field.
  put_u32(bytes, segment + 32, static_cast<std::uint32_t>(gnu.size() + ours.size()));
  put_u32(bytes, segment + 48, 8);
  EXPECT_EQ(version_of(bytes), "3.1.4");
}

TEST(ReleaseVersion, IsThePackageVersionOfTheRunningProgramToo) {
  // This test program carries the application's note like the editor does.
  std::ifstream in("/proc/self/exe", std::ios::binary);
  std::string head(version_note_window, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // A program smaller than the window makes the read stop early; cutting to gcount drops the zeros
  // that filled the rest.
  head.resize(static_cast<std::size_t>(in.gcount()));
  EXPECT_EQ(version_of(head), std::string(app::product_version()));
  // The expected version is spelled out, so this line has to change whenever the application's
  // version does.
  EXPECT_EQ(app::product_version(), "2026.12.16+1");
}

TEST(ReleaseVersion, ReadsTheExecutableOfAnInstallFolderArchive) {
  bq::testing::TempFolder folder("bq-release-version");
  std::string path = folder / "release.tar.gz";
  // The temporary stream is closed at the end of the statement, so the file is complete before it
  // is read back.
  auto write = [&](const std::string& bytes) { std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes; };
  // The version read, "none" without a note, "failed" when the file cannot be read.
  auto read = [&](bool archive, const std::string& name) -> std::string {
    auto version = release_version(path, archive, name);
    return !version ? "failed" : version->value_or("none");
  };
  write(release_archive({{"share/readme.txt", "first"}, {"brightquill", release_executable("5.0.0", "program")}}));
  EXPECT_EQ(read(true, "brightquill"), "5.0.0");
  EXPECT_EQ(read(true, "other-name"), "none");
  // The name must match the entry's whole path; the right file name inside bin/ does not count.
  write(release_archive({{"bin/brightquill", release_executable("5.0.0")}}));
  EXPECT_EQ(read(true, "brightquill"), "none");
  write("damaged");
  EXPECT_EQ(read(true, "brightquill"), "failed");
  // With archive false the file itself is taken as the executable.
  write(release_executable("6.0.0"));
  EXPECT_EQ(read(false, "brightquill"), "6.0.0");
  std::filesystem::remove(path);
  EXPECT_EQ(read(false, "brightquill"), "failed");
}

}  // namespace
}  // namespace bq::updates
