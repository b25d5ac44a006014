#include "app/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "tests/test_machine.h"
#include "ui/windows.h"

namespace klv {
namespace {

namespace fs = std::filesystem;
namespace layout = settings_layout;

using test::MessageRecorder;

// The default record as the file's layout has it, field after field.
std::string DefaultBytes() {
  std::string b = {'\x84', 0, '\x3C', 0, 3, 0, 8, 0};
  b += '\x01';
  b += '\x0F';
  b.append(17, '\0');
  b += '\x01';
  b += '\x12';
  b.append(17, '\0');
  b.append(3, '\0');  // SuppressFormFeed, PendingCount
  for (int i = 0; i < 64; ++i) {
    b += '\x01';
    b += ' ';
    b.append(63, '\0');
  }
  return b;
}

std::string AsString(const SettingsBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

SettingsBytes AsBytes(const std::string& s) {
  SettingsBytes bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(s.at(i));
  return bytes;
}

// A print file's path that fills a pending slot whole: 64 characters.
std::string FullSlotPath() {
  std::string path = "C:\\";
  for (int i = 0; i < 5; ++i) path += "XXXXXXXX\\";
  return path + "XXX\\KLV$9999.LST";
}

SettingsRecord ChangedRecord() {
  SettingsRecord r;
  r.PageWidth = 80;
  r.LinesPerPage = 66;
  r.TopMargin = -2;
  r.LeftMargin = 300;
  r.SetPrinterCodes.Assign(std::string("\x1B@\x00\x0F", 4));
  r.ResetPrinterCodes.Assign("");
  r.SuppressFormFeed = true;
  r.PendingFiles[0].Assign("C:\\PROGS\\KLV$4653.LST");
  r.PendingFiles[63].Assign(FullSlotPath());
  r.PendingCount = 2;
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
  const std::vector<Row> rows = {
      {0, std::string("\x50\x00\x42\x00\xFE\xFF\x2C\x01", 8)},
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
  for (const SettingsRecord& r : {SettingsRecord{}, ChangedRecord()}) {
    EXPECT_EQ(DecodeSettings(EncodeSettings(r)), r);
  }
}

TEST(SettingsEncodingTest, DamagedRecordsAreReadInsideTheirFields) {
  struct Row {
    const char* name;
    std::function<void(std::string&)> damage;
    std::function<void(const SettingsRecord&)> check;
  };
  const std::vector<Row> rows = {
      {"set codes length 200 is cut to 18",
       [](std::string& b) {
         b[layout::kSetPrinterCodes] = '\xC8';
         for (int i = 0; i < 18; ++i) b[layout::kSetPrinterCodes + 1 + i] = static_cast<char>('a' + i);
       },
       [](const SettingsRecord& r) {
         EXPECT_EQ(r.SetPrinterCodes.View(), "abcdefghijklmnopqr");
         EXPECT_EQ(r.ResetPrinterCodes.View(), "\x12");  // the next field is untouched
       }},
      {"reset codes length 255",
       [](std::string& b) { b[layout::kResetPrinterCodes] = '\xFF'; },
       [](const SettingsRecord& r) {
         EXPECT_EQ(r.ResetPrinterCodes.Length(), 18u);
         EXPECT_EQ(r.ResetPrinterCodes.View().substr(0, 1), "\x12");
         EXPECT_FALSE(r.SuppressFormFeed);
       }},
      {"last slot length 255 is cut to 64",
       [](std::string& b) {
         b[layout::PendingSlot(63)] = '\xFF';
         for (int i = 0; i < 64; ++i) b[layout::PendingSlot(63) + 1 + i] = 'Q';
       },
       [](const SettingsRecord& r) {
         EXPECT_EQ(r.PendingFiles[63].View(), std::string(64, 'Q'));
         EXPECT_EQ(r.PendingCount, 1);
       }},
      {"pending count recomputed from the slots",
       [](std::string& b) {
         b[layout::kPendingCount] = 40;
         b[layout::PendingSlot(5)] = 3;
         b.replace(layout::PendingSlot(5) + 1, 3, "A.B");
         b[layout::PendingSlot(9)] = 3;
         b.replace(layout::PendingSlot(9) + 1, 3, "C.D");
       },
       [](const SettingsRecord& r) {
         EXPECT_EQ(r.PendingCount, 2);
         EXPECT_EQ(r.PendingFiles[5].View(), "A.B");
         EXPECT_EQ(r.PendingFiles[9].View(), "C.D");
       }},
      {"a negative pending count with no occupied slot",
       [](std::string& b) { b[layout::kPendingCount] = '\xFF', b[layout::kPendingCount + 1] = '\xFF'; },
       [](const SettingsRecord& r) { EXPECT_EQ(r.PendingCount, 0); }},
      {"an empty slot is free",
       [](std::string& b) { b[layout::PendingSlot(2)] = 0; },
       [](const SettingsRecord& r) {
         EXPECT_EQ(r.PendingFiles[2].View(), " ");
         EXPECT_EQ(r.PendingCount, 0);
       }},
      {"any non-zero form feed byte reads as true",
       [](std::string& b) { b[layout::kSuppressFormFeed] = '\x80'; },
       [](const SettingsRecord& r) { EXPECT_TRUE(r.SuppressFormFeed); }},
      {"signed integers",
       [](std::string& b) { b.replace(layout::kPageWidth, 8, std::string("\xFF\xFF\x00\x80\xFF\x7F\x9C\xFF", 8)); },
       [](const SettingsRecord& r) {
         EXPECT_EQ(r.PageWidth, -1);
         EXPECT_EQ(r.LinesPerPage, -32768);
         EXPECT_EQ(r.TopMargin, 32767);
         EXPECT_EQ(r.LeftMargin, -100);
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string bytes = DefaultBytes();
    row.damage(bytes);
    const SettingsRecord r = DecodeSettings(AsBytes(bytes));
    row.check(r);
    // Written back, the record is whole again: lengths within capacity.
    const std::string again = AsString(EncodeSettings(r));
    EXPECT_EQ(DecodeSettings(AsBytes(again)), r);
    EXPECT_LE(static_cast<unsigned char>(again[layout::kSetPrinterCodes]), 18);
    EXPECT_LE(static_cast<unsigned char>(again[layout::kResetPrinterCodes]), 18);
  }
}

class SettingsFileTest : public ::testing::Test {
 protected:
  SettingsFileTest() {
    InstallMachine(Machine{&recorder, &machine.keys, &machine.clock, &machine.drives, &machine.spooler,
                           &machine.printer, &machine.environment});
    InitWindowStack();
  }
  fs::path File() const { return machine.DriveZ() / "KLV.LOG"; }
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

TEST_F(SettingsFileTest, FirstStartWritesTheDefaults) {
  live = LoadSettings(path);
  EXPECT_EQ(test::ReadHostFile(File()), DefaultBytes());
  EXPECT_EQ(live, SettingsRecord{});
  EXPECT_EQ(recorder.messages, std::vector<std::string>{"Log File not found...Default one created"});
  EXPECT_EQ(Screen().bells, 1);
  EXPECT_EQ(machine.drives.OpenHandles(), 0);
}

TEST_F(SettingsFileTest, ValidFileIsInForceWithoutMessage) {
  test::WriteHostFile(File(), AsString(EncodeSettings(ChangedRecord())));
  live = LoadSettings(path);
  EXPECT_EQ(live, ChangedRecord());
  EXPECT_TRUE(recorder.messages.empty());
  EXPECT_EQ(Screen().bells, 0);
}

TEST_F(SettingsFileTest, LongerFileIsReadAndCutAtSave) {
  test::WriteHostFile(File(), AsString(EncodeSettings(ChangedRecord())) + std::string(500, 'z'));
  live = LoadSettings(path);
  EXPECT_EQ(live, ChangedRecord());
  SaveSettings(path, live);
  EXPECT_EQ(test::ReadHostFile(File()), AsString(EncodeSettings(ChangedRecord())));
}

TEST_F(SettingsFileTest, ShortFileIsReplacedByTheDefaults) {
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4208}}) {
    SCOPED_TRACE(size);
    recorder.messages.clear();
    test::WriteHostFile(File(), AsString(EncodeSettings(ChangedRecord())).substr(0, size));
    live = ChangedRecord();
    live = LoadSettings(path);
    EXPECT_EQ(live, SettingsRecord{});
    EXPECT_EQ(test::ReadHostFile(File()), DefaultBytes());
    EXPECT_EQ(recorder.messages, std::vector<std::string>{"Log File damaged...Default one created"});
    EXPECT_EQ(machine.drives.OpenHandles(), 0);
  }
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"KLV.LOG"});
}

TEST_F(SettingsFileTest, DamagedLengthByteInTheFile) {
  SettingsRecord record;
  record.PendingFiles[0].Assign(FullSlotPath());
  std::string bytes = AsString(EncodeSettings(record));
  bytes[layout::kResetPrinterCodes] = '\xFF';
  bytes[layout::PendingSlot(0)] = '\xF0';
  test::WriteHostFile(File(), bytes);
  live = LoadSettings(path);
  EXPECT_EQ(live.ResetPrinterCodes.Length(), 18u);
  EXPECT_EQ(live.PendingFiles[0].Length(), 64u);
  EXPECT_EQ(live.PendingCount, 1);
  SaveSettings(path, live);
  const std::string saved = test::ReadHostFile(File());
  ASSERT_EQ(saved.size(), kSettingsRecordSize);
  EXPECT_EQ(saved[layout::kResetPrinterCodes], 18);
  EXPECT_EQ(saved[layout::PendingSlot(0)], 64);
  // The slots after the first untouched.
  EXPECT_EQ(saved.substr(layout::PendingSlot(1)), DefaultBytes().substr(layout::PendingSlot(1)));
}

// A pending entry is deleted once the queue is empty, so one that names
// anything but a print file of ours makes the whole record damaged: the
// file it names stays, and the notice comes once.
TEST_F(SettingsFileTest, APendingEntryThatIsNoPrintFileOfOursIsDamage) {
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
  test::WriteHostFile(machine.HostC("GAME.BAS"), "10 PRINT");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.entry);
    recorder.messages.clear();
    SettingsRecord record = ChangedRecord();
    record.PendingFiles[5].Assign(row.entry);
    record.PendingCount = 3;
    test::WriteHostFile(File(), AsString(EncodeSettings(record)));
    live = LoadSettings(path);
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

// Random bytes name 64 pending files of no sort: one notice, not 64.
TEST_F(SettingsFileTest, ARandomFileGivesOneNotice) {
  std::string bytes(kSettingsRecordSize, '\0');
  std::uint32_t x = 2463534242u;
  for (char& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<char>(x);
  }
  test::WriteHostFile(File(), bytes);
  live = LoadSettings(path);
  EXPECT_EQ(recorder.messages, std::vector<std::string>{"Log File damaged...Default one created"});
  EXPECT_EQ(live, SettingsRecord{});
}

TEST_F(SettingsFileTest, ReadOnlyFileEndsWithError5) {
  test::WriteHostFile(File(), AsString(EncodeSettings(ChangedRecord())));
  fs::permissions(File(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const ProgramEnd end = test::RunUntilEnd([this] { live = LoadSettings(path); });
  EXPECT_EQ(end.exitCode, 5);
  EXPECT_EQ(end.report.rfind("Runtime error 5 at ", 0), 0u) << end.report;
  EXPECT_EQ(test::ReadHostFile(File()), AsString(EncodeSettings(ChangedRecord())));
}

TEST_F(SettingsFileTest, SavedChangesAreInForceNextTime) {
  live = LoadSettings(path);
  live = ChangedRecord();
  SaveSettings(path, live);
  live = SettingsRecord{};
  recorder.messages.clear();
  live = LoadSettings(path);
  EXPECT_EQ(live, ChangedRecord());
  EXPECT_TRUE(recorder.messages.empty());
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"KLV.LOG"});
}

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
  const std::string old = AsString(EncodeSettings(SettingsRecord{}));
  for (const auto& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.op));
    test::WriteHostFile(File(), old);
    live = ChangedRecord();
    machine.faults.Inject(r.op, 1, r.code);
    const ProgramEnd end = test::RunUntilEnd([this] { SaveSettings(path, live); });
    machine.faults.Clear();
    EXPECT_EQ(end.exitCode, r.exitCode);
    EXPECT_EQ(test::ReadHostFile(File()), old);
    EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"KLV.LOG"});
    EXPECT_EQ(machine.drives.OpenHandles(), 0);
  }
}

TEST_F(SettingsFileTest, SaveInTheCurrentDirectory) {
  path = "KLV.LOG";
  live = ChangedRecord();
  SaveSettings(path, live);
  EXPECT_EQ(test::ReadHostFile(machine.DriveC() / "KLV.LOG"), AsString(EncodeSettings(ChangedRecord())));
}

}  // namespace
}  // namespace klv
