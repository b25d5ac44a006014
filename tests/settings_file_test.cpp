/*
 * Holds the coding and the storage of the settings record to a layout written out by hand. The
 * encoding tests work in memory: a SettingsRecord goes through EncodeSettings and DecodeSettings,
 * and its bytes are compared with DefaultBytes or with literal offsets. The file tests run
 * LoadSettings, SaveSettings and SavePendingList on KLV.LOG of a test machine's drive Z, then look
 * at the host file, the recorded notices and the handles still open. ChangedRecord supplies a
 * loadable record that differs from the defaults, so a load that changed nothing, or a save that
 * wrote nothing, shows.
 */
#include "app/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/screen/screen.h"
#include "tests/test_machine.h"
#include "ui/windows.h"

namespace klv {
namespace {

namespace fs = std::filesystem;
namespace layout = settings_layout;

using test::MessageRecorder;

// The default record as the file's layout has it, field after field.
std::string DefaultBytes() {
  // Four 16-bit numbers, low byte first: page width 0x84 = 132, lines per page 0x3C = 60, top
  // margin 3, left margin 8.
  std::string b = {'\x84', 0, '\x3C', 0, 3, 0, 8, 0};
  // A printer code field is a length byte and 18 bytes of room, 19 in all: length 1, the code 0x0F
  // and 17 zeros. The reset codes below are built the same way.
  b += '\x01';
  b += '\x0F';
  b.append(17, '\0');
  b += '\x01';
  b += '\x12';
  b.append(17, '\0');
  // One byte for the flag and two for the count.
  b.append(3, '\0');  // suppressFormFeed, pendingCount
  // A free slot holds one space, not an empty string: length 1, a blank and 63 zeros make 65
  // bytes. The 64 slots start at offset 49, so the record ends at 49 + 64 * 65 = 4209.
  for (int i = 0; i < 64; ++i) {
    b += '\x01';
    b += ' ';
    b.append(63, '\0');
  }
  return b;
}

std::string AsString(const SettingsBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Expects a whole record: at() throws on a string that is too short, while bytes beyond the
// record's size are ignored.
SettingsBytes AsBytes(const std::string& s) {
  SettingsBytes bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(s.at(i));
  return bytes;
}

// A print file's path that fills a pending slot whole: 64 characters.
std::string FullSlotPath() {
  // The length adds up as 3 for the root, 5 * 9 = 45 for the directories, 4 for the last one and
  // 12 for the file name: 64. The name still has the form of a print file, so a record holding
  // this path also passes the check at load.
  std::string path = "C:\\";
  for (int i = 0; i < 5; ++i) path += "XXXXXXXX\\";
  return path + "XXX\\KLV$9999.LST";
}

// Every number here is within the limits the load accepts: 99 is the largest top margin, and 79
// the largest left margin for a width of 80. Tests that load this record without a notice depend
// on that.
SettingsRecord ChangedRecord() {
  SettingsRecord r;
  r.pageWidth = 80;
  r.linesPerPage = 66;
  r.topMargin = 99;
  r.leftMargin = 79;
  // The length is given because the codes contain a zero byte, at which a plain literal would end.
  r.setPrinterCodes.Assign(std::string("\x1B@\x00\x0F", 4));
  r.resetPrinterCodes.Assign("");
  r.suppressFormFeed = true;
  r.pendingFiles[0].Assign("C:\\PROGS\\KLV$4653.LST");
  r.pendingFiles[63].Assign(FullSlotPath());
  // Decoding counts the occupied slots itself, so this has to agree with the two slots filled
  // above for the record to come back equal.
  r.pendingCount = 2;
  return r;
}

TEST(SettingsEncodingTest, DefaultsByteForByte) {
  const std::string bytes = AsString(EncodeSettings(SettingsRecord{}));
  ASSERT_EQ(bytes.size(), 4209u);
  EXPECT_EQ(bytes, DefaultBytes());
}

// The offsets are the file's, written out rather than taken from the code.
TEST(SettingsEncodingTest, FieldsAtTheirOffsets) {
  const std::string bytes = AsString(EncodeSettings(ChangedRecord()));
  struct Row {
    std::size_t offset;
    std::string expected;
  };
  // The numbers 80, 66, 99 and 79 are 0x50, 0x42, 0x63 and 0x4F. The first path has 21 characters,
  // hence the length byte 0x15 and 43 zeros up to the slot's 64. Slot 1 was not assigned and shows
  // the free mark; slot 63 starts at 49 + 65 * 63 = 4144 and is full, with length 0x40.
  const std::vector<Row> rows = {
      {0, std::string("\x50\x00\x42\x00\x63\x00\x4F\x00", 8)},
      {8, std::string("\x04\x1B@\x00\x0F", 5) + std::string(14, '\0')},
      {27, std::string(19, '\0')},
      {46, std::string("\x01\x02\x00", 3)},
      {49, "\x15" + std::string("C:\\PROGS\\KLV$4653.LST") + std::string(43, '\0')},
      {49 + 65, std::string("\x01 ", 2) + std::string(63, '\0')},
      {49 + 65 * 63, "\x40" + FullSlotPath()},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.offset);
    EXPECT_EQ(bytes.substr(r.offset, r.expected.size()), r.expected);
  }
}

TEST(SettingsEncodingTest, RoundTrip) {
  // The coding takes any 16-bit number; only the load judges the range.
  SettingsRecord signedNumbers = ChangedRecord();
  // Negative numbers are stored in two's complement: -2 is FE FF, and 300 = 0x012C is 2C 01. The
  // top margin is at offset 4 and the left margin at 6, which is the part compared below.
  signedNumbers.topMargin = -2;
  signedNumbers.leftMargin = 300;
  EXPECT_EQ(AsString(EncodeSettings(signedNumbers)).substr(4, 4), std::string("\xFE\xFF\x2C\x01", 4));
  for (const SettingsRecord& r : {SettingsRecord{}, ChangedRecord(), signedNumbers}) {
    EXPECT_EQ(DecodeSettings(EncodeSettings(r)), r);
  }
}

// A wrong length byte must not make a field take in its neighbour's bytes or reach past the
// record. Each row damages the default bytes in one way and checks what is decoded.
TEST(SettingsEncodingTest, DamagedRecordsAreReadInsideTheirFields) {
  struct Row {
    const char* name;
    std::function<void(std::string&)> damage;
    std::function<void(const SettingsRecord&)> check;
  };
  const std::vector<Row> rows = {
      {"set codes length 200 is cut to 18",
       [](std::string& b) {
         // 0xC8 is 200, far beyond the field's 18 bytes. All 18 are filled with letters, so that
         // reading one byte too many or too few changes the result.
         b[layout::kSetPrinterCodes] = '\xC8';
         for (int i = 0; i < 18; ++i) b[layout::kSetPrinterCodes + 1 + i] = static_cast<char>('a' + i);
       },
       [](const SettingsRecord& r) {
         EXPECT_EQ(r.setPrinterCodes.View(), "abcdefghijklmnopqr");
         EXPECT_EQ(r.resetPrinterCodes.View(), "\x12");  // the next field is untouched
       }},
      {"reset codes length 255",
       [](std::string& b) { b[layout::kResetPrinterCodes] = '\xFF'; },
       [](const SettingsRecord& r) {
         // The field's own bytes still count after the cut: the code 0x12 and the 17 zeros after
         // it give length 18. The form feed flag is the very next byte and has to stay false.
         EXPECT_EQ(r.resetPrinterCodes.Length(), 18u);
         EXPECT_EQ(r.resetPrinterCodes.View().substr(0, 1), "\x12");
         EXPECT_FALSE(r.suppressFormFeed);
       }},
      {"last slot length 255 is cut to 64",
       [](std::string& b) {
         // The last slot ends where the record ends, so an uncut length of 255 would read beyond
         // the buffer.
         b[layout::PendingSlot(63)] = '\xFF';
         for (int i = 0; i < 64; ++i) b[layout::PendingSlot(63) + 1 + i] = 'Q';
       },
       [](const SettingsRecord& r) {
         EXPECT_EQ(r.pendingFiles[63].View(), std::string(64, 'Q'));
         // The stored count is still 0; the 1 comes from slot 63 no longer holding the free mark.
         EXPECT_EQ(r.pendingCount, 1);
       }},
      {"pending count recomputed from the slots",
       [](std::string& b) {
         // The stored 40 is ignored: slots 5 and 9 are the occupied ones, which gives 2.
         b[layout::kPendingCount] = 40;
         b[layout::PendingSlot(5)] = 3;
         b.replace(layout::PendingSlot(5) + 1, 3, "A.B");
         b[layout::PendingSlot(9)] = 3;
         b.replace(layout::PendingSlot(9) + 1, 3, "C.D");
       },
       [](const SettingsRecord& r) {
         EXPECT_EQ(r.pendingCount, 2);
         EXPECT_EQ(r.pendingFiles[5].View(), "A.B");
         EXPECT_EQ(r.pendingFiles[9].View(), "C.D");
       }},
      {"a negative pending count with no occupied slot",
       [](std::string& b) { b[layout::kPendingCount] = '\xFF', b[layout::kPendingCount + 1] = '\xFF'; },
       [](const SettingsRecord& r) { EXPECT_EQ(r.pendingCount, 0); }},
      {"an empty slot is free",
       [](std::string& b) { b[layout::PendingSlot(2)] = 0; },
       [](const SettingsRecord& r) {
         // Length 0 is turned into the single space of a free slot, so both forms of an unused
         // slot decode to the same value and neither is counted.
         EXPECT_EQ(r.pendingFiles[2].View(), " ");
         EXPECT_EQ(r.pendingCount, 0);
       }},
      {"any non-zero form feed byte reads as true",
       [](std::string& b) { b[layout::kSuppressFormFeed] = '\x80'; },
       [](const SettingsRecord& r) { EXPECT_TRUE(r.suppressFormFeed); }},
      {"signed integers",
       [](std::string& b) { b.replace(layout::kPageWidth, 8, std::string("\xFF\xFF\x00\x80\xFF\x7F\x9C\xFF", 8)); },
       [](const SettingsRecord& r) {
         // The pairs read low byte first: FF FF is -1, 00 80 is 0x8000 = -32768, FF 7F is 32767
         // and 9C FF is -100. Decoding passes them on unjudged; the range is checked at load.
         EXPECT_EQ(r.pageWidth, -1);
         EXPECT_EQ(r.linesPerPage, -32768);
         EXPECT_EQ(r.topMargin, 32767);
         EXPECT_EQ(r.leftMargin, -100);
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh copy for each row, so that damage does not add up.
    std::string bytes = DefaultBytes();
    row.damage(bytes);
    const SettingsRecord r = DecodeSettings(AsBytes(bytes));
    row.check(r);
    // Written back, the record is whole again: lengths within capacity.
    const std::string again = AsString(EncodeSettings(r));
    // Decoding has already repaired the record, so a second pass through the bytes must change
    // nothing.
    EXPECT_EQ(DecodeSettings(AsBytes(again)), r);
    // The cast matters where char is signed: a length byte of 0xFF would compare as -1 and pass
    // the limit.
    EXPECT_LE(static_cast<unsigned char>(again[layout::kSetPrinterCodes]), 18);
    EXPECT_LE(static_cast<unsigned char>(again[layout::kResetPrinterCodes]), 18);
  }
}

// Runs the load and save tests against a temporary drive Z, with the notices collected instead of
// shown. File() and path name the same file, once for the host and once as the DOS name the
// program uses.
class SettingsFileTest : public ::testing::Test {
 protected:
  SettingsFileTest() {
    // The machine's own parts are installed again, with the recorder in the first place so that
    // notices end up in recorder.messages. The window stack is set up afterwards, when TheUi() is
    // asked for with the recorder already installed.
    InstallMachine(Machine{&recorder, &machine.keys, &machine.clock, &machine.drives, &machine.spooler,
                           &machine.printer, &machine.environment});
    InitWindowStack(TheUi());
  }
  fs::path File() const { return machine.DriveZ() / "KLV.LOG"; }
  // Shows whether a load or save left a second file behind. The host gives the names in no fixed
  // order, so a comparison with a list of several names would need sorting first.
  std::vector<std::string> DirectoryNames() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(machine.DriveZ())) names.push_back(e.path().filename().string());
    return names;
  }
  test::TestMachine machine;
  MessageRecorder recorder;
  std::string path = "Z:\\KLV.LOG";
  // The live record of a run.
  SettingsRecord live = ChangedRecord();
};

// live starts as ChangedRecord, so its equality with the defaults shows that the load returned
// them and did not only write them.
TEST_F(SettingsFileTest, FirstStartWritesTheDefaults) {
  live = LoadSettings(TheUi(), Drives(), path);
  EXPECT_EQ(test::ReadHostFile(File()), DefaultBytes());
  EXPECT_EQ(live, SettingsRecord{});
  EXPECT_EQ(recorder.messages, std::vector<std::string>{"Log File not found...Default one created"});
  EXPECT_EQ(Screen().bells, 1);
  EXPECT_EQ(machine.drives.OpenHandles(), 0);
}

TEST_F(SettingsFileTest, ValidFileIsInForceWithoutMessage) {
  test::WriteHostFile(File(), AsString(EncodeSettings(ChangedRecord())));
  live = LoadSettings(TheUi(), Drives(), path);
  EXPECT_EQ(live, ChangedRecord());
  EXPECT_TRUE(recorder.messages.empty());
  EXPECT_EQ(Screen().bells, 0);
}

// The file is 4209 + 500 bytes long. Extra bytes do not count as damage: the load takes the record
// at the front, and the next save leaves a file of exactly one record.
TEST_F(SettingsFileTest, LongerFileIsReadAndCutAtSave) {
  test::WriteHostFile(File(), AsString(EncodeSettings(ChangedRecord())) + std::string(500, 'z'));
  live = LoadSettings(TheUi(), Drives(), path);
  EXPECT_EQ(live, ChangedRecord());
  SaveSettings(Drives(), path, live);
  EXPECT_EQ(test::ReadHostFile(File()), AsString(EncodeSettings(ChangedRecord())));
}

TEST_F(SettingsFileTest, ShortFileIsReplacedByTheDefaults) {
  // The sizes are an empty file, a single byte and one byte less than a record. An empty file
  // exists, so it is reported as damaged and not as missing.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4208}}) {
    SCOPED_TRACE(size);
    recorder.messages.clear();
    test::WriteHostFile(File(), AsString(EncodeSettings(ChangedRecord())).substr(0, size));
    live = ChangedRecord();
    live = LoadSettings(TheUi(), Drives(), path);
    EXPECT_EQ(live, SettingsRecord{});
    EXPECT_EQ(test::ReadHostFile(File()), DefaultBytes());
    EXPECT_EQ(recorder.messages, std::vector<std::string>{"Log File damaged...Default one created"});
    EXPECT_EQ(machine.drives.OpenHandles(), 0);
  }
  // The replacement leaves no other file beside KLV.LOG.
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"KLV.LOG"});
}

TEST_F(SettingsFileTest, DamagedLengthByteInTheFile) {
  SettingsRecord record;
  record.pendingFiles[0].Assign(FullSlotPath());
  std::string bytes = AsString(EncodeSettings(record));
  // Lengths 255 and 240 are cut to 18 and 64. That alone is not damage at load: slot 0 really
  // holds 64 characters, so the cut gives back a proper print file path. With a shorter path the
  // zeros behind it would become part of the name.
  bytes[layout::kResetPrinterCodes] = '\xFF';
  bytes[layout::PendingSlot(0)] = '\xF0';
  test::WriteHostFile(File(), bytes);
  live = LoadSettings(TheUi(), Drives(), path);
  EXPECT_EQ(live.resetPrinterCodes.Length(), 18u);
  EXPECT_EQ(live.pendingFiles[0].Length(), 64u);
  // The record was encoded with a count of 0; loading recounts the slots.
  EXPECT_EQ(live.pendingCount, 1);
  SaveSettings(Drives(), path, live);
  const std::string saved = test::ReadHostFile(File());
  ASSERT_EQ(saved.size(), kSettingsRecordSize);
  // The save writes the cut lengths, so the damage is gone from the file as well.
  EXPECT_EQ(saved[layout::kResetPrinterCodes], 18);
  EXPECT_EQ(saved[layout::PendingSlot(0)], 64);
  // The slots after the first untouched.
  EXPECT_EQ(saved.substr(layout::PendingSlot(1)), DefaultBytes().substr(layout::PendingSlot(1)));
}

// A pending entry is deleted once the queue is empty, so one that names
// anything but a print file of ours makes the whole record damaged: the
// file it names stays, and the notice comes once.
TEST_F(SettingsFileTest, APendingEntryThatIsNoPrintFileOfOursIsDamage) {
  // The accepted names are KLV$ with digits and the extension LST, in either case, with or without
  // a directory. Missing digits, a letter among them, a wildcard, a short extension or anything
  // after the name makes the entry damage.
  const struct {
    std::string entry;
    bool damaged;
  } rows[] = {
      {"C:\\PROGS\\KLV$4653.LST", false},
      {"C:\\KLV$1.LST", false},
      {"c:\\progs\\klv$0007.lst", false},
      {"Z:KLV$22.LST", false},
      {"C:\\GAME.BAS", true},
      {"C:\\PROGS\\KLV.LOG", true},
      {"C:\\KLV$12345.lst", false},  // DOS keeps it as KLV$1234.LST
      {"C:\\KLV$.LST", true},
      {"C:\\KLV$12A.LST", true},
      {"C:\\KLV$12.LS", true},
      {"C:\\KLV$12.LST\\..\\GAME.BAS", true},
      {"C:\\KLV$*.LST", true},
      {"C:\\KLV$12.LST\\", true},
  };
  // Two of the rows lead to this file on drive C; its content is checked after the loop, when each
  // damaged record has been replaced.
  test::WriteHostFile(machine.HostC("GAME.BAS"), "10 PRINT");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.entry);
    recorder.messages.clear();
    SettingsRecord record = ChangedRecord();
    record.pendingFiles[5].Assign(row.entry);
    // ChangedRecord fills slots 0 and 63, and slot 5 makes three. The loaded record has its count
    // worked out from the slots, so the comparison below needs the right number.
    record.pendingCount = 3;
    test::WriteHostFile(File(), AsString(EncodeSettings(record)));
    live = LoadSettings(TheUi(), Drives(), path);
    if (row.damaged) {
      EXPECT_EQ(live, SettingsRecord{});
      EXPECT_EQ(test::ReadHostFile(File()), DefaultBytes());
      EXPECT_EQ(recorder.messages, std::vector<std::string>{"Log File damaged...Default one created"});
    } else {
      EXPECT_EQ(live, record);
      EXPECT_TRUE(recorder.messages.empty());
    }
  }
  EXPECT_EQ(test::ReadHostFile(machine.HostC("GAME.BAS")), "10 PRINT");
}

// The numbers get the setup dialog's own limits: a 3-digit page width, 2-digit
// lines per page (5 or more), top and left margins, and a margin inside the
// page unless its width is 0. Anything else, such as a page width of 1 with a
// margin of 32767 (a print file of gigabytes), is damage.
TEST_F(SettingsFileTest, ANumberTheSetupDialogRefusesIsDamage) {
  // The rows stand in pairs around the limits: 999 and 1000 for the width, 5 and 4 for the lines,
  // 99 and 100 for the margins. The left margin must also be less than the width, so with 80
  // columns 79 passes and 80 does not; with width 0 it may go up to 99.
  struct Row {
    int pageWidth, linesPerPage, topMargin, leftMargin;
    bool damaged;
  };
  const Row rows[] = {
      {132, 60, 3, 8, false},       {1, 60, 3, 32767, true},     {999, 99, 99, 99, false},
      {0, 5, 0, 0, false},          {0, 60, 3, 99, false},        {1, 60, 3, 0, false},
      {1000, 60, 3, 8, true},       {-1, 60, 3, 8, true},         {32767, 60, 3, 8, true},
      {-32768, 60, 3, 8, true},     {132, 4, 3, 8, true},         {132, 100, 3, 8, true},
      {132, 0, 3, 8, true},         {132, -5, 3, 8, true},        {132, 60, -1, 8, true},
      {132, 60, 100, 8, true},      {132, 60, 3, -1, true},       {132, 60, 3, 100, true},
      {80, 60, 3, 80, true},        {80, 60, 3, 79, false},       {5, 60, 3, 5, true},
      {0, 60, 3, 100, true},        {0, 60, 3, -1, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.pageWidth << " " << r.linesPerPage << " " << r.topMargin << " "
                                      << r.leftMargin);
    recorder.messages.clear();
    // Only the first eight bytes differ from the defaults, so the verdict depends on the four
    // numbers alone.
    std::string bytes = DefaultBytes();
    int offset = 0;
    for (const int value : {r.pageWidth, r.linesPerPage, r.topMargin, r.leftMargin}) {
      // Low byte first, as in the file: 1000 = 0x03E8 becomes E8 03, and -5 becomes FB FF, since
      // the right shift keeps the sign.
      bytes[offset] = static_cast<char>(value & 0xFF);
      bytes[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
      offset += 2;
    }
    test::WriteHostFile(File(), bytes);
    live = LoadSettings(TheUi(), Drives(), path);
    if (r.damaged) {
      EXPECT_EQ(live, SettingsRecord{});
      EXPECT_EQ(test::ReadHostFile(File()), DefaultBytes());
      EXPECT_EQ(recorder.messages, std::vector<std::string>{"Log File damaged...Default one created"});
    } else {
      EXPECT_EQ(live.pageWidth, r.pageWidth);
      EXPECT_EQ(live.linesPerPage, r.linesPerPage);
      EXPECT_EQ(live.topMargin, r.topMargin);
      EXPECT_EQ(live.leftMargin, r.leftMargin);
      // A record that loads leaves the file as it was, byte for byte.
      EXPECT_EQ(test::ReadHostFile(File()), bytes);
      EXPECT_TRUE(recorder.messages.empty());
    }
  }
}

// A KLV.LOG that is a link: the defaults that replace a damaged or missing
// record replace the link itself, so the file it led to stays byte for byte.
// A link to a record that loads is the user's own arrangement: saves go
// through it for as long as it leads to a settings record.
TEST_F(SettingsFileTest, ALinkedSettingsFileIsWrittenThroughOnlyToASettingsRecord) {
  // Beside the root of drive Z, so a link to it leads out of the drive. The file exists, yet the
  // notice is the one for a missing record.
  const fs::path outside = machine.DriveZ().parent_path() / "outside.bas";
  // With 6001 bytes the program is longer than a record, so its size does not give it away. Its
  // first two bytes, FF 50, read as a page width of 0x50FF = 20735, which is out of range.
  const std::string program = "\xFF" + std::string(6000, 'P');
  const std::string record = AsString(EncodeSettings(ChangedRecord()));
  struct Row {
    const char* name;
    fs::path target;          // what the link leads to
    std::string bytes;        // its content; none for a target left missing
    const char* message;      // the start's notice, if any
  };
  const std::vector<Row> rows = {
      {"a program", machine.DriveZ() / "GAME.BAS", program, "Log File damaged...Default one created"},
      {"a short file", machine.DriveZ() / "NOTES.TXT", "short", "Log File damaged...Default one created"},
      {"a record out of range", machine.DriveZ() / "OLD.LOG", AsString(EncodeSettings([] {
                                                                SettingsRecord r;
                                                                r.leftMargin = 32767;
                                                                return r;
                                                              }())),
       "Log File damaged...Default one created"},
      {"nothing", machine.DriveZ() / "GONE.LOG", "", "Log File not found...Default one created"},
      {"a program outside the drive", outside, program, "Log File not found...Default one created"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    recorder.messages.clear();
    // fs::remove takes away the link itself and not what it leads to, so the target is removed
    // separately. create_symlink fails on an existing name, hence both before the link is made.
    fs::remove(File());
    fs::remove(r.target);
    // Without content the target is not created and the link leads nowhere.
    if (!r.bytes.empty()) test::WriteHostFile(r.target, r.bytes);
    fs::create_symlink(r.target, File());
    live = LoadSettings(TheUi(), Drives(), path);
    EXPECT_EQ(live, SettingsRecord{});
    EXPECT_EQ(recorder.messages, std::vector<std::string>{r.message});
    EXPECT_FALSE(fs::is_symlink(File()));
    EXPECT_EQ(test::ReadHostFile(File()), DefaultBytes());
    if (r.bytes.empty()) {
      // The defaults must not be created through the dangling link.
      EXPECT_FALSE(fs::exists(r.target));
    } else {
      EXPECT_EQ(test::ReadHostFile(r.target), r.bytes);
    }
    EXPECT_EQ(machine.drives.OpenHandles(), 0);
  }

  // A link to a settings record: loaded, then saved into the record it leads to.
  const fs::path real = machine.DriveZ() / "REAL.LOG";
  test::WriteHostFile(real, record);
  fs::remove(File());
  fs::create_symlink(real, File());
  recorder.messages.clear();
  live = LoadSettings(TheUi(), Drives(), path);
  EXPECT_EQ(live, ChangedRecord());
  EXPECT_TRUE(recorder.messages.empty());
  live.pageWidth = 100;
  SaveSettings(Drives(), path, live);
  // Both halves matter: the link is still a link, and the new width is found in the file behind
  // it.
  EXPECT_TRUE(fs::is_symlink(File()));
  EXPECT_EQ(DecodeSettings(AsBytes(test::ReadHostFile(real))).pageWidth, 100);

  // Should the link lead to something else by the next save, that stays.
  for (const std::string& other : {program, std::string("short")}) {
    // One content is longer than a record and the other shorter, so neither size may let the save
    // write through the link.
    test::WriteHostFile(machine.DriveZ() / "GAME.BAS", other);
    fs::remove(File());
    fs::create_symlink(machine.DriveZ() / "GAME.BAS", File());
    SaveSettings(Drives(), path, live);
    // The link has given way to a plain file with the whole record, and the file it led to keeps
    // its content.
    EXPECT_FALSE(fs::is_symlink(File()));
    EXPECT_EQ(test::ReadHostFile(File()), AsString(EncodeSettings(live)));
    EXPECT_EQ(test::ReadHostFile(machine.DriveZ() / "GAME.BAS"), other);
  }
  // The pending list's saves take the same care.
  fs::remove(File());
  fs::create_symlink(machine.DriveZ() / "GAME.BAS", File());
  // saved keeps the record as it was before the change, so it differs from live in slot 0 and
  // there is a pending entry to write. GAME.BAS still holds "short" from the last pass above.
  SettingsRecord saved = live;
  live.pendingFiles[0].Assign("Z:\\KLV$1.LST");
  SavePendingList(Drives(), path, saved, live);
  EXPECT_FALSE(fs::is_symlink(File()));
  EXPECT_EQ(test::ReadHostFile(machine.DriveZ() / "GAME.BAS"), "short");
  EXPECT_EQ(machine.drives.OpenHandles(), 0);
}

// Random bytes name 64 pending files of no sort: one notice, not 64.
TEST_F(SettingsFileTest, ARandomFileGivesOneNotice) {
  // Exactly a record's size, so it is the content and not the length that is found damaged.
  std::string bytes(kSettingsRecordSize, '\0');
  // The start value is fixed, which gives the same bytes on every run. It must not be 0: the
  // shifts and exclusive ors below would then yield nothing but zeros.
  std::uint32_t x = 2463534242u;
  for (char& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<char>(x);
  }
  test::WriteHostFile(File(), bytes);
  live = LoadSettings(TheUi(), Drives(), path);
  EXPECT_EQ(recorder.messages, std::vector<std::string>{"Log File damaged...Default one created"});
  EXPECT_EQ(live, SettingsRecord{});
}

// The record itself is valid, yet loading it from a read-only file ends the program with code 5
// and leaves the file unchanged.
TEST_F(SettingsFileTest, ReadOnlyFileEndsWithError5) {
  test::WriteHostFile(File(), AsString(EncodeSettings(ChangedRecord())));
  fs::permissions(File(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const ProgramEnd end = test::RunUntilEnd([this] { live = LoadSettings(TheUi(), Drives(), path); });
  EXPECT_EQ(end.exitCode, 5);
  // rfind with position 0 tests for a prefix; the rest of the report is left open.
  EXPECT_EQ(end.report.rfind("Runtime error 5 at ", 0), 0u) << end.report;
  EXPECT_EQ(test::ReadHostFile(File()), AsString(EncodeSettings(ChangedRecord())));
}

TEST_F(SettingsFileTest, SavedChangesAreInForceNextTime) {
  live = LoadSettings(TheUi(), Drives(), path);
  live = ChangedRecord();
  SaveSettings(Drives(), path, live);
  // Cleared so that the comparison below can succeed only through what the load reads back from
  // the file.
  live = SettingsRecord{};
  recorder.messages.clear();
  live = LoadSettings(TheUi(), Drives(), path);
  EXPECT_EQ(live, ChangedRecord());
  EXPECT_TRUE(recorder.messages.empty());
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"KLV.LOG"});
}

// Creating, writing, closing and replacing are made to fail in turn. After each failure the old
// record must still be there whole, with no unfinished file beside it and no handle open.
TEST_F(SettingsFileTest, FailedSaveLeavesTheOldFileWhole) {
  struct Row {
    DosOp op;
    DosError code;
    int exitCode;
  };
  const std::vector<Row> rows = {
      {DosOp::kCreate, DosError::kAccessDenied, 5},
      {DosOp::kWrite, DosError::kShortWrite, 101},
      {DosOp::kWrite, DosError::kWriteProtect, 19},
      {DosOp::kClose, DosError::kInvalidHandle, 6},
      {DosOp::kReplace, DosError::kAccessDenied, 5},
  };
  // The old file holds the defaults and live the changed record, so even a partly written save
  // would show in the comparison.
  const std::string old = AsString(EncodeSettings(SettingsRecord{}));
  for (const auto& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.op));
    test::WriteHostFile(File(), old);
    live = ChangedRecord();
    machine.faults.Inject(r.op, 1, r.code);
    const ProgramEnd end = test::RunUntilEnd([this] { SaveSettings(Drives(), path, live); });
    // Cleared before the checks and before the next row sets its own fault.
    machine.faults.Clear();
    EXPECT_EQ(end.exitCode, r.exitCode);
    EXPECT_EQ(test::ReadHostFile(File()), old);
    EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"KLV.LOG"});
    EXPECT_EQ(machine.drives.OpenHandles(), 0);
  }
}

TEST_F(SettingsFileTest, SaveInTheCurrentDirectory) {
  // Without a drive or directory the name is taken from the current directory, which on the test
  // machine is on drive C.
  path = "KLV.LOG";
  live = ChangedRecord();
  SaveSettings(Drives(), path, live);
  EXPECT_EQ(test::ReadHostFile(machine.DriveC() / "KLV.LOG"), AsString(EncodeSettings(ChangedRecord())));
}

}  // namespace
}  // namespace klv
