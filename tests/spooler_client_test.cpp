// The spooler client on the fake spooler: status reads, submissions and
// their messages, the print file's name, and the pending list.

#include "print/spooler_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen/screen.h"
#include "tests/test_machine.h"
#include "ui/windows.h"

namespace klv {
namespace {

using test::ReadHostFile;
using test::RunUntilEnd;
using test::TestMachine;
using test::WriteHostFile;

// Keeps the text of every message box the moment it is shown (its wait
// presents the screen once).
using test::MessageRecorder;

// A test machine whose screen records message boxes.
struct ClientMachine {
  // The members are built before this body runs, so the machine can be installed with the recorder
  // as its display and the devices of m for everything else.
  ClientMachine() {
    InstallMachine(Machine{&recorder, &m.keys, &m.clock, &m.drives, &m.spooler, &m.printer, &m.environment});
    InitWindowStack(TheUi());
  }
  TestMachine m;
  MessageRecorder recorder;
  // Returned by reference so that a test can clear the list between two steps.
  std::vector<std::string>& Messages() { return recorder.messages; }
};

// Lists the paths in slot order. It looks at the slots themselves and not at pendingCount, so the
// tests can check one against the other.
std::vector<std::string> OccupiedSlots(const SettingsRecord& settings) {
  std::vector<std::string> paths;
  for (const auto& slot : settings.pendingFiles) {
    // A free slot holds a single blank, not an empty string.
    if (slot.View() != " ") paths.push_back(slot.Str());
  }
  return paths;
}

// Names(1, 3) gives C:\KLV$1.LST, C:\KLV$2.LST and C:\KLV$3.LST.
std::vector<std::string> Names(int from, int count) {
  std::vector<std::string> names;
  for (int i = from; i < from + count; ++i) names.push_back("C:\\KLV$" + std::to_string(i) + ".LST");
  return names;
}

// A status holds at most 32 names of at most 64 characters. A name stops at a blank or a NUL, and
// an entry that starts with a NUL ends the queue, so whatever follows it is not counted.
TEST(ReadSpoolerStatus, CopiesTheQueueWhileFrozen) {
  const std::string long64(64, 'L');
  const struct {
    const char* label;
    std::vector<std::string> queue;
    int count;
    std::vector<std::string> names;  // the first `count` QueueNames
  } cases[] = {
      {"empty", {}, 0, {}},
      {"three", Names(1, 3), 3, Names(1, 3)},
      {"exactly 32", Names(100, 32), 32, Names(100, 32)},
      {"33: the last one is never read", Names(100, 33), 32, Names(100, 32)},
      {"a blank cuts the name", {"C:\\MY FILE.LST", "C:\\B.LST"}, 2, {"C:\\MY", "C:\\B.LST"}},
      {"a NUL ends the name", {std::string("C:\\A.LST\0junk", 13)}, 1, {"C:\\A.LST"}},
      {"a NUL entry ends the queue", {"C:\\A.LST", std::string("\0C:\\B.LST", 9), "C:\\C.LST"}, 1, {"C:\\A.LST"}},
      {"64 characters at most", {long64 + "MORE"}, 1, {long64}},
  };
  for (const auto& c : cases) {
    TestMachine m;
    m.spooler.queue = c.queue;
    const SpoolerStatus status = ReadSpoolerStatus(Spooler());
    EXPECT_EQ(status.count, c.count) << c.label;
    EXPECT_TRUE(status.installed) << c.label;
    EXPECT_EQ(status.error, 0) << c.label;
    // Names from count onwards are not compared; a reader of the status has to stop at count.
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(status.names[i].View(), c.names[i]) << c.label << " " << i;
    // Frozen once and released at once, both calls.
    EXPECT_EQ(m.spooler.freezes, 1) << c.label;
    EXPECT_EQ(m.spooler.releases, 1) << c.label;
    EXPECT_EQ(m.spooler.endReleases, 1) << c.label;
    // The status is a copy, so the queue need not stay frozen while the caller works with it.
    EXPECT_FALSE(m.spooler.frozen) << c.label;
  }
}

TEST(ReadSpoolerStatus, WithoutASpoolerNothingIsFrozen) {
  TestMachine m;
  m.spooler.installed = false;
  // The queue is filled on purpose: a count of 0 can then come only from the missing spooler and
  // not from an empty queue.
  m.spooler.queue = Names(1, 3);
  const SpoolerStatus status = ReadSpoolerStatus(Spooler());
  EXPECT_EQ(status.count, 0);
  EXPECT_FALSE(status.installed);
  EXPECT_EQ(status.error, 0);
  EXPECT_EQ(m.spooler.freezes, 0);
  EXPECT_EQ(m.spooler.releases, 0);
}

TEST(ReadSpoolerStatus, AFailedReadRecordsTheCodeAndCountsNothing) {
  TestMachine m;
  m.spooler.queue = Names(1, 2);
  // A good read comes first, so that the failed one has an earlier count and earlier names it
  // could wrongly repeat.
  ASSERT_EQ(ReadSpoolerStatus(Spooler()).count, 2);

  m.spooler.queue = Names(50, 2);
  m.spooler.freezeError = DosError::kAccessDenied;
  const SpoolerStatus failed = ReadSpoolerStatus(Spooler());
  // A count of 0 alone does not mean an empty queue. The error field tells a failed read from an
  // empty one, and DeletePendingFiles depends on that difference.
  EXPECT_EQ(failed.count, 0);
  EXPECT_TRUE(failed.installed);
  EXPECT_EQ(failed.error, 5);
  EXPECT_EQ(m.spooler.releases, 1);  // only the first read released
  EXPECT_EQ(Screen().bells, 0);      // and no message

  m.spooler.freezeError = DosError::kNone;
  const SpoolerStatus good = ReadSpoolerStatus(Spooler());
  EXPECT_EQ(good.count, 2);
  EXPECT_EQ(good.error, 0);
  // The name comes from the new queue, so nothing of the first read is left over.
  EXPECT_EQ(good.names[0].View(), "C:\\KLV$50.LST");
}

// Codes without a text of their own share one answer, among them 0, the gaps at 6 and 7, and a
// negative number.
TEST(SpoolerErrorText, EveryCodeHasItsText) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {1, "Invalid Function passed"}, {2, "File not found"},   {3, "Path not found"},
      {4, "Too many open files"},     {5, "Access denied"},    {8, "Queue is FULL"},
      {9, "Spooler is BUSY"},         {12, "Name is too long"}, {15, "Drive is invalid"},
      {26, "Format is REFUSED"},
      {0, "Unknown error code"},      {6, "Unknown error code"}, {7, "Unknown error code"},
      {80, "Unknown error code"},     {-1, "Unknown error code"},
  };
  for (const auto& c : cases) EXPECT_EQ(SpoolerErrorText(c.code), c.text) << c.code;
}

TEST(SubmitPrintFile, QueuesTheFileAndRecordsIt) {
  SettingsRecord settings;
  ClientMachine cm;
  WriteHostFile(cm.m.HostC("PROGS/KLV$4653.LST"), "\x0F page \x12");
  // The last argument is an empty page maker. It is enough here, because the print file's own
  // bytes are sent and no pages have to be drawn.
  SubmitPrintFile(Spooler(), Drives(), "C:\\PROGS\\KLV$4653.LST", settings, {}, {});

  // An ASSERT and not an EXPECT, because the next lines index the list and must not run when it is
  // empty.
  ASSERT_EQ(cm.m.spooler.submissions.size(), 1u);
  EXPECT_EQ(cm.m.spooler.submissions[0].dosPath, "C:\\PROGS\\KLV$4653.LST");
  EXPECT_EQ(cm.m.spooler.submissions[0].bytes, "\x0F page \x12");
  EXPECT_EQ(OccupiedSlots(settings), std::vector<std::string>{"C:\\PROGS\\KLV$4653.LST"});
  EXPECT_EQ(settings.pendingFiles[0].View(), "C:\\PROGS\\KLV$4653.LST");
  EXPECT_EQ(settings.pendingCount, 1);
  // A submission leaves the spooler released in the same way as a status read, once through each
  // of the two calls. The refused submissions below are held to the same rule.
  EXPECT_EQ(cm.m.spooler.releases, 1);
  EXPECT_EQ(cm.m.spooler.endReleases, 1);
  EXPECT_TRUE(cm.Messages().empty());
  // The file stays on disk after it was queued. Its slot in the pending list is what gets it
  // deleted later.
  EXPECT_TRUE(std::filesystem::exists(cm.m.HostC("PROGS/KLV$4653.LST")));
}

// The submission only answers; the command shows the refusal afterwards.
TEST(SubmitPrintFile, ARefusalIsAnsweredAndItsMessageShownByItsCaller) {
  // The message is the path, " = " and the text for the code. Code 33 has no text of its own and
  // gets the general one.
  const struct {
    DosError error;
    const char* message;
  } cases[] = {
      {static_cast<DosError>(8), "C:\\PROGS\\KLV$4653.LST = Queue is FULL"},
      {static_cast<DosError>(9), "C:\\PROGS\\KLV$4653.LST = Spooler is BUSY"},
      {DosError::kFileNotFound, "C:\\PROGS\\KLV$4653.LST = File not found"},
      {static_cast<DosError>(33), "C:\\PROGS\\KLV$4653.LST = Unknown error code"},
  };
  for (const auto& c : cases) {
    ClientMachine cm;
    SettingsRecord settings;
    WriteHostFile(cm.m.HostC("PROGS/KLV$4653.LST"), "bytes");
    cm.m.spooler.submitError = c.error;
    const DosError answer = SubmitPrintFile(Spooler(), Drives(), "C:\\PROGS\\KLV$4653.LST", settings, {}, {});
    EXPECT_EQ(answer, c.error) << c.message;
    // Nothing may be on the screen yet: SubmitPrintFile only returns the code, and
    // ShowSpoolerRefusal brings the message together with one bell.
    EXPECT_TRUE(cm.Messages().empty()) << c.message;
    ShowSpoolerRefusal(TheUi(), "C:\\PROGS\\KLV$4653.LST", answer);

    EXPECT_EQ(cm.Messages(), std::vector<std::string>{c.message});
    EXPECT_EQ(Screen().bells, 1) << c.message;
    // A refused file is recorded too. Without its slot nothing would remember the file, and it
    // would stay on the disk.
    EXPECT_EQ(OccupiedSlots(settings), std::vector<std::string>{"C:\\PROGS\\KLV$4653.LST"}) << c.message;
    EXPECT_EQ(settings.pendingCount, 1) << c.message;
    EXPECT_TRUE(cm.m.spooler.queue.empty()) << c.message;
    EXPECT_EQ(cm.m.spooler.releases, 1) << c.message;
    EXPECT_EQ(cm.m.spooler.endReleases, 1) << c.message;
    EXPECT_TRUE(std::filesystem::exists(cm.m.HostC("PROGS/KLV$4653.LST"))) << c.message;
  }
}

// What a page maker was asked to draw, and what it answers.
struct PageMakerCalls {
  // Set to false to play a page maker that fails.
  bool succeeds = true;
  std::vector<std::string> printFiles;
  std::vector<QueuePaper> papers;
  // The returned function keeps a pointer to this object, so the object has to outlive every use
  // of the function.
  PdfPageMaker Maker() {
    return [this](std::string_view printFile, const QueuePaper& paper, std::vector<std::uint8_t>& pdf) {
      printFiles.emplace_back(printFile);
      papers.push_back(paper);
      // The made text repeats the print file, so a test can see which input the pages came from.
      // It is filled in even when the maker reports failure, so a caller that ignored the result
      // would have something to send.
      const std::string made = "%PDF pages of " + std::string(printFile);
      pdf.assign(made.begin(), made.end());
      return succeeds;
    };
  }
};

// The destination decides what goes: the print file itself to a raw queue
// (or one marked raw, which the spooler answers as raw), pages made from it
// to any other, and nothing at all where no pages could be made.
TEST(SubmitPrintFile, WhatIsSentFollowsTheKindOfQueue) {
  // 612 by 792 is Letter paper in points, 72 to the inch.
  const QueuePaper letter{612, 792, 18, 18, 18, 18};
  // In the last case nothing is submitted: the answer is an error code, and the raw print file is
  // not sent in place of the missing pages.
  const struct {
    const char* label;
    QueueKind kind;
    bool pagesMade;
    bool submitted;
    DocumentFormat format;
    DosError answer;
  } cases[] = {
      {"raw queue", QueueKind::kPrinterCodes, true, true, DocumentFormat::kPrinterCodes, DosError::kNone},
      {"pages queue", QueueKind::kPages, true, true, DocumentFormat::kPdf, DosError::kNone},
      {"pages queue, no pages made", QueueKind::kPages, false, false, DocumentFormat::kPdf,
       DosError::kInvalidFunction},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ClientMachine cm;
    SettingsRecord settings;
    WriteHostFile(cm.m.HostC("PROGS/KLV$4653.LST"), "\x0F page \x0C\x12");
    cm.m.spooler.destination = PrintQueue{c.kind, letter};
    PageMakerCalls maker;
    maker.succeeds = c.pagesMade;
    const DosError answer =
        SubmitPrintFile(Spooler(), Drives(), "C:\\PROGS\\KLV$4653.LST", settings, {}, maker.Maker());

    EXPECT_EQ(answer, c.answer);
    // The destination is asked for once per submission, so the kind of queue and the paper come
    // from the same answer.
    EXPECT_EQ(cm.m.spooler.queueQuestions, 1);
    ASSERT_EQ(cm.m.spooler.submissions.size(), c.submitted ? 1u : 0u);
    // A queue that takes printer codes must not cause any pages to be drawn.
    if (c.kind == QueueKind::kPrinterCodes) {
      EXPECT_TRUE(maker.printFiles.empty());
    } else {
      // Drawn from the print file as written, on the destination's paper.
      ASSERT_EQ(maker.printFiles, std::vector<std::string>{"\x0F page \x0C\x12"});
      // The maker records a paper with every print file, so the single print file just asserted
      // means that papers[0] exists.
      EXPECT_EQ(maker.papers[0].width, 612);
      EXPECT_EQ(maker.papers[0].height, 792);
    }
    if (c.submitted) {
      const FakeSubmission& sent = cm.m.spooler.submissions[0];
      EXPECT_EQ(sent.dosPath, "C:\\PROGS\\KLV$4653.LST");
      EXPECT_EQ(sent.format, c.format);
      // For a raw queue the pdf stays empty. For pages it has to be exactly what the maker
      // produced from this print file.
      EXPECT_EQ(sent.pdf, c.format == DocumentFormat::kPdf ? "%PDF pages of \x0F page \x0C\x12" : "");
    }
    // Recorded either way, so that the pending list deletes it later.
    EXPECT_EQ(OccupiedSlots(settings), std::vector<std::string>{"C:\\PROGS\\KLV$4653.LST"});
    EXPECT_TRUE(std::filesystem::exists(cm.m.HostC("PROGS/KLV$4653.LST")));
  }
}

// A job the printer turned away (its format refused, or its job ended
// without an impression) answers with its own code and message, never as
// printed; the print file stays recorded and goes once the queue is empty.
TEST(SubmitPrintFile, AJobThatNeverReachedThePrinterIsNotReportedAsPrinted) {
  ClientMachine cm;
  SettingsRecord settings;
  WriteHostFile(cm.m.HostC("KLV$4653.LST"), "\x0F page \x12");
  cm.m.spooler.destination.kind = QueueKind::kPages;
  // The fake answers the submission with this code, whose text is the one listed for code 26.
  cm.m.spooler.submitError = kDocumentRefused;
  PageMakerCalls maker;
  const DosError answer = SubmitPrintFile(Spooler(), Drives(), "C:\\KLV$4653.LST", settings, {}, maker.Maker());
  ASSERT_EQ(answer, kDocumentRefused);
  ShowSpoolerRefusal(TheUi(), "C:\\KLV$4653.LST", answer);
  EXPECT_EQ(cm.Messages(), std::vector<std::string>{"C:\\KLV$4653.LST = Format is REFUSED"});
  EXPECT_EQ(OccupiedSlots(settings), std::vector<std::string>{"C:\\KLV$4653.LST"});

  // Clears the refusal, so that the last check of this test covers the deletion alone.
  cm.Messages().clear();
  // The refused job never entered the queue, so this read finds it empty without an error, and the
  // pass below may delete.
  const SpoolerStatus empty = ReadSpoolerStatus(Spooler());
  ASSERT_EQ(empty.count, 0);
  EXPECT_TRUE(DeletePendingFiles(TheUi(), Drives(), empty, settings));
  EXPECT_FALSE(std::filesystem::exists(cm.m.HostC("KLV$4653.LST")));
  EXPECT_TRUE(OccupiedSlots(settings).empty());
  EXPECT_TRUE(cm.Messages().empty());
}

// A file that gets no slot would never be found by DeletePendingFiles, so SubmitPrintFile has to
// delete it itself. There are two ways to get no slot: all of them are taken, or the path is
// longer than the 64 characters a slot holds.
TEST(SubmitPrintFile, AFileThePendingListCannotHoldIsDeletedAfterItsSubmission) {
  const struct {
    const char* label;
    int occupied;
    std::string path;
    std::string host;
  } cases[] = {
      {"no slot free", kPendingSlots, "C:\\KLV$4653.LST", "KLV$4653.LST"},
      // 69 characters: a whole DOS path, but longer than a slot.
      {"path longer than a slot", 0,
       "C:\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\KLV$4653.LST",
       "ABCDEFGH/ABCDEFGH/ABCDEFGH/ABCDEFGH/ABCDEFGH/ABCDEFGH/KLV$4653.LST"},
  };
  for (const auto& c : cases) {
    ClientMachine cm;
    SettingsRecord settings;
    // Fills as many slots as the case asks for; with kPendingSlots no free one is left.
    for (int i = 0; i < c.occupied; ++i) AddPendingFile("C:\\OLD" + std::to_string(i) + ".LST", settings);
    const auto before = OccupiedSlots(settings);
    WriteHostFile(cm.m.HostC(c.host), "the pages");

    SubmitPrintFile(Spooler(), Drives(), c.path, settings, {}, {});
    ASSERT_EQ(cm.m.spooler.submissions.size(), 1u) << c.label;
    // The bytes arrived in full, so the deletion came after the spooler had read the file. In the
    // other order the print would be lost.
    EXPECT_EQ(cm.m.spooler.submissions[0].bytes, "the pages") << c.label;
    EXPECT_FALSE(std::filesystem::exists(cm.m.HostC(c.host))) << c.label;
    // The files already waiting keep their slots; none is pushed out to make room.
    EXPECT_EQ(OccupiedSlots(settings), before) << c.label;
    EXPECT_EQ(settings.pendingCount, c.occupied) << c.label;
    EXPECT_TRUE(cm.Messages().empty()) << c.label;
  }
}

// A print file deeper than 79 characters: the file itself is printed and
// removed, never the file its cut name happens to reach.
TEST(SubmitPrintFile, ADeepPrintFileIsSubmittedAndRemovedByItsOwnName) {
  SettingsRecord settings;
  ClientMachine cm;
  // Eight folders of nine characters make 72. With "C:\" in front and the 12 characters of the
  // name behind, the path has 87.
  const std::string dir = "ABCDEFGH/ABCDEFGH/ABCDEFGH/ABCDEFGH/ABCDEFGH/ABCDEFGH/ABCDEFGH/ABCDEFGH/";
  std::string dosDir = "C:\\" + dir;
  // The host path is written with forward slashes and the DOS path needs backslashes, so one
  // string serves both.
  for (char& c : dosDir) {
    if (c == '/') c = '\\';
  }
  const std::string path = dosDir + "KLV$4653.LST";
  ASSERT_GT(path.size(), 79u);
  // The first 79 characters are the 75 of the folder and "KLV$", which is a possible file name of
  // its own.
  const std::string cut = path.substr(0, 79);
  ASSERT_EQ(cut, dosDir + "KLV$");
  WriteHostFile(cm.m.HostC(dir + "KLV$4653.LST"), "the pages");
  // This file stands where a cut path would lead. If the path were shortened on the way, these
  // bytes would be printed or this file deleted.
  WriteHostFile(cm.m.HostC(dir + "KLV$"), "someone else's file");

  SubmitPrintFile(Spooler(), Drives(), path, settings, {}, {});
  ASSERT_EQ(cm.m.spooler.submissions.size(), 1u);
  EXPECT_EQ(cm.m.spooler.submissions[0].dosPath, path);
  EXPECT_EQ(cm.m.spooler.submissions[0].bytes, "the pages");
  EXPECT_TRUE(cm.Messages().empty());
  EXPECT_FALSE(std::filesystem::exists(cm.m.HostC(dir + "KLV$4653.LST")));
  EXPECT_EQ(ReadHostFile(cm.m.HostC(dir + "KLV$")), "someone else's file");
  // At 87 characters the path does not fit a slot, so the file was deleted right after its
  // submission and nothing was recorded.
  EXPECT_TRUE(OccupiedSlots(settings).empty());
}

TEST(AddPendingFile, TakesTheLowestFreeSlot) {
  SettingsRecord settings;
  TestMachine m;
  EXPECT_TRUE(AddPendingFile("C:\\A.LST", settings));
  EXPECT_TRUE(AddPendingFile("C:\\B.LST", settings));
  EXPECT_TRUE(AddPendingFile("C:\\C.LST", settings));
  // Frees the middle slot by hand. The blank marks it as free and the count has to follow, since
  // the two are kept separately.
  settings.pendingFiles[1].Assign(" ");
  settings.pendingCount = 2;
  EXPECT_TRUE(AddPendingFile("C:\\D.LST", settings));
  // D goes into the gap at 1 and E then into slot 3, the next one free, so new names are not
  // simply added at the end.
  EXPECT_EQ(settings.pendingFiles[1].View(), "C:\\D.LST");
  EXPECT_TRUE(AddPendingFile("C:\\E.LST", settings));
  EXPECT_EQ(settings.pendingFiles[3].View(), "C:\\E.LST");
  EXPECT_EQ(settings.pendingCount, 4);
  // A path that is too long is refused and not shortened, because a shortened one would name
  // another file. The count below stays at 5, so the refusal did not count.
  EXPECT_FALSE(AddPendingFile("C:\\" + std::string(62, 'P'), settings));  // 65 characters
  EXPECT_TRUE(AddPendingFile("C:\\" + std::string(61, 'P'), settings));   // 64 fit
  EXPECT_EQ(settings.pendingCount, 5);
}

TEST(DeletePendingFiles, DeletesOnlyOnceTheQueueIsEmpty) {
  SettingsRecord settings;
  ClientMachine cm;
  WriteHostFile(cm.m.HostC("KLV$1.LST"), "1");
  WriteHostFile(cm.m.HostC("PROGS/KLV$2.LST"), "2");
  AddPendingFile("C:\\KLV$1.LST", settings);
  AddPendingFile("C:\\PROGS\\KLV$2.LST", settings);

  // The status is made by hand with a count and no names: the count alone holds the pass back,
  // whichever files are queued.
  SpoolerStatus status;
  status.installed = true;
  status.count = 2;
  DeletePendingFiles(TheUi(), Drives(), status, settings);
  // While anything is queued, no file is deleted, not even one that is no longer in the queue
  // itself.
  EXPECT_EQ(OccupiedSlots(settings).size(), 2u);
  EXPECT_TRUE(std::filesystem::exists(cm.m.HostC("KLV$1.LST")));
  EXPECT_TRUE(std::filesystem::exists(cm.m.HostC("PROGS/KLV$2.LST")));

  status.count = 0;
  DeletePendingFiles(TheUi(), Drives(), status, settings);
  EXPECT_TRUE(OccupiedSlots(settings).empty());
  EXPECT_EQ(settings.pendingCount, 0);
  EXPECT_FALSE(std::filesystem::exists(cm.m.HostC("KLV$1.LST")));
  EXPECT_FALSE(std::filesystem::exists(cm.m.HostC("PROGS/KLV$2.LST")));
  EXPECT_TRUE(cm.Messages().empty());
  // No file handle may stay open after the pass.
  EXPECT_EQ(cm.m.drives.OpenHandles(), 0);
}

TEST(DeletePendingFiles, HoldsBackAfterAFailedStatusRead) {
  SettingsRecord settings;
  ClientMachine cm;
  WriteHostFile(cm.m.HostC("KLV$1.LST"), "1");
  AddPendingFile("C:\\KLV$1.LST", settings);
  cm.m.spooler.queue = {"C:\\KLV$1.LST"};
  // The read fails while the file is still queued. Its count is 0 as for an empty queue, so
  // deleting on the count alone would take away a file that is waiting to be printed.
  cm.m.spooler.freezeError = static_cast<DosError>(9);

  const SpoolerStatus failed = ReadSpoolerStatus(Spooler());
  ASSERT_EQ(failed.count, 0);
  DeletePendingFiles(TheUi(), Drives(), failed, settings);
  EXPECT_TRUE(std::filesystem::exists(cm.m.HostC("KLV$1.LST")));
  EXPECT_EQ(OccupiedSlots(settings).size(), 1u);

  // The next good read that finds the queue empty lets the pass run.
  cm.m.spooler.freezeError = DosError::kNone;
  cm.m.spooler.queue.clear();
  // The error belongs to one status. A new good read carries none, and nothing has to be reset in
  // the settings.
  DeletePendingFiles(TheUi(), Drives(), ReadSpoolerStatus(Spooler()), settings);
  EXPECT_FALSE(std::filesystem::exists(cm.m.HostC("KLV$1.LST")));
  EXPECT_TRUE(OccupiedSlots(settings).empty());
}

TEST(DeletePendingFiles, AMissingFileIsReportedOnceAndDropped) {
  SettingsRecord settings;
  ClientMachine cm;
  WriteHostFile(cm.m.HostC("KLV$2.LST"), "2");
  AddPendingFile("C:\\GONE\\KLV$1.LST", settings);
  AddPendingFile("C:\\KLV$2.LST", settings);

  // A default status has a count of 0 and no error, so the pass runs as it does for an empty
  // queue.
  DeletePendingFiles(TheUi(), Drives(), SpoolerStatus{}, settings);
  EXPECT_EQ(cm.Messages(), std::vector<std::string>{"Cannot find C:\\GONE\\KLV$1.LST to delete"});
  // The missing file gives up its slot as well. If it stayed, each later pass would report it
  // again.
  EXPECT_TRUE(OccupiedSlots(settings).empty());
  EXPECT_EQ(settings.pendingCount, 0);
  // The pass goes on after the missing file and deletes the next one.
  EXPECT_FALSE(std::filesystem::exists(cm.m.HostC("KLV$2.LST")));

  DeletePendingFiles(TheUi(), Drives(), SpoolerStatus{}, settings);
  EXPECT_EQ(cm.Messages().size(), 1u);
}

// However a name got into the list, only a print file of ours is deleted.
TEST(DeletePendingFiles, OnlyPrintFilesOfOursAreDeleted) {
  SettingsRecord settings;
  ClientMachine cm;
  WriteHostFile(cm.m.HostC("GAME.BAS"), "10 PRINT");
  WriteHostFile(cm.m.HostC("KLV$3.LST"), "3");
  // The name has a slot but not the form of a print file. The pass drops it from the list without
  // a message and leaves the file alone.
  AddPendingFile("C:\\GAME.BAS", settings);
  AddPendingFile("C:\\KLV$3.LST", settings);

  DeletePendingFiles(TheUi(), Drives(), SpoolerStatus{}, settings);
  EXPECT_EQ(ReadHostFile(cm.m.HostC("GAME.BAS")), "10 PRINT");
  EXPECT_FALSE(std::filesystem::exists(cm.m.HostC("KLV$3.LST")));
  EXPECT_TRUE(OccupiedSlots(settings).empty());
  EXPECT_TRUE(cm.Messages().empty());
}

// A missing file is only reported, but any other failure shown here, access denied, is a runtime
// error: the program ends with the DOS code 5 as its exit code.
TEST(DeletePendingFiles, AFailingDeletionEndsTheProgram) {
  SettingsRecord settings;
  TestMachine m;
  WriteHostFile(m.HostC("KLV$1.LST"), "1");
  AddPendingFile("C:\\KLV$1.LST", settings);
  m.faults.Inject(DosOp::kErase, 1, DosError::kAccessDenied);
  const ProgramEnd end = RunUntilEnd([&] { DeletePendingFiles(TheUi(), Drives(), SpoolerStatus{}, settings); });
  EXPECT_EQ(end.exitCode, 5);
  // rfind from position 0 tests whether the report starts with this text; the place named after
  // "at" is left open.
  EXPECT_EQ(end.report.rfind("Runtime error 5 at ", 0), 0u) << end.report;
  EXPECT_TRUE(std::filesystem::exists(m.HostC("KLV$1.LST")));
}

// The numbers in the table fit 99 * (2 * hour + 2 * minute + second), with the fourth field of the
// time ignored. For 14:05:09 that is 99 * (28 + 10 + 9) = 99 * 47 = 4653. Different times can
// meet, as 10:20:30 and 20:10:30 do at 8910, so the number alone does not make a name unique.
TEST(TempFileName, FollowsTheTimeOfDay) {
  const struct {
    DosTime time;
    const char* name;
  } cases[] = {
      {{0, 0, 0, 0}, "KLV$0.lst"},       {{0, 0, 1, 0}, "KLV$99.lst"},
      {{14, 5, 9, 0}, "KLV$4653.lst"},   {{10, 20, 30, 0}, "KLV$8910.lst"},
      {{20, 10, 30, 99}, "KLV$8910.lst"}, {{0, 50, 2, 0}, "KLV$10098.lst"},
      {{23, 59, 59, 0}, "KLV$22077.lst"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TempFileNameFor(TempFileNumber(c.time)), c.name)
        << c.time.hour << ":" << c.time.minute << ":" << c.time.second;
  }
}

// The search starts at the number for the time and goes up by one while the name is taken, on disk
// or in the pending list of the same folder. Upper and lower case count as the same name.
TEST(MakeTempFileName, SkipsNamesOnDiskOrPending) {
  const DosDate day{1997, 9, 24, 3};
  const struct {
    const char* label;
    int hour, minute, second;
    std::vector<std::string> onDisk;   // host names under C:\PROGS
    std::vector<std::string> pending;  // full DOS paths
    const char* name;
  } cases[] = {
      {"free", 14, 5, 9, {}, {}, "KLV$4653.lst"},
      {"on disk", 14, 5, 9, {"KLV$4653.LST"}, {}, "KLV$4654.lst"},
      {"on disk in lower case", 14, 5, 9, {"klv$4653.lst"}, {}, "KLV$4654.lst"},
      {"pending", 14, 5, 9, {}, {"C:\\PROGS\\KLV$4653.LST"}, "KLV$4654.lst"},
      {"both, in a row", 14, 5, 9, {"KLV$4653.LST"}, {"C:\\PROGS\\KLV$4654.LST"}, "KLV$4655.lst"},
      {"pending elsewhere", 14, 5, 9, {}, {"C:\\OTHER\\KLV$4653.LST"}, "KLV$4653.lst"},
      {"another name on disk", 14, 5, 9, {"KLV$4654.LST"}, {}, "KLV$4653.lst"},
      // DOS keeps eight characters of the base: 22077 to 22079 all are KLV$2207.LST.
      {"nine characters", 23, 59, 59, {"KLV$2207.LST"}, {}, "KLV$22080.lst"},
      {"nine characters pending", 23, 59, 59, {}, {"C:\\PROGS\\KLV$22078.lst"}, "KLV$22080.lst"},
  };
  for (const auto& c : cases) {
    TestMachine m;
    SettingsRecord settings;
    m.clock.Set(day, c.hour, c.minute, c.second);
    // The folder has to exist even in the cases that put no file into it.
    std::filesystem::create_directories(m.HostC("PROGS"));
    for (const auto& f : c.onDisk) WriteHostFile(m.HostC("PROGS/" + f), "old");
    for (const auto& p : c.pending) ASSERT_TRUE(AddPendingFile(p, settings)) << c.label;
    EXPECT_EQ(MakeTempFileName(Drives(), GetTime(), "C:\\PROGS", settings), c.name) << c.label;
    // A folder with a backslash at its end gives the same name as one without.
    EXPECT_EQ(MakeTempFileName(Drives(), GetTime(), "C:\\PROGS\\", settings), c.name) << c.label;
  }
}

TEST(MakeTempFileName, TheNameCanBeCreatedAndReachedAgain) {
  // The three times give the numbers 0, 4653 and 22077. The last makes a base of nine characters,
  // one more than DOS keeps, so the name given and the name on disk differ.
  for (const auto& [hour, minute, second] : {std::tuple{0, 0, 0}, std::tuple{14, 5, 9}, std::tuple{23, 59, 59}}) {
    TestMachine m;
    SettingsRecord settings;
    m.clock.Set({1997, 9, 24, 3}, hour, minute, second);
    const std::string path = "C:\\" + MakeTempFileName(Drives(), GetTime(), "C:\\", settings);
    FileHandle handle = 0;
    ASSERT_EQ(m.drives.Create(path, handle), DosError::kNone) << path;
    std::size_t put = 0;
    ASSERT_EQ(m.drives.Write(handle, "pages", 5, put), DosError::kNone);
    ASSERT_EQ(m.drives.Close(handle), DosError::kNone);

    // The next name differs, and submission, test-open and deletion reach
    // the file under the name given.
    EXPECT_NE(MakeTempFileName(Drives(), GetTime(), "C:\\", settings), path.substr(3)) << path;
    SubmitPrintFile(Spooler(), Drives(), path, settings, {}, {});
    ASSERT_EQ(m.spooler.submissions.size(), 1u);
    EXPECT_EQ(m.spooler.submissions[0].bytes, "pages") << path;
    // Plays the spooler finishing the job; until the queue is empty the pass would leave the file
    // in place.
    m.spooler.queue.clear();
    DeletePendingFiles(TheUi(), Drives(), ReadSpoolerStatus(Spooler()), settings);
    FileHandle gone = 0;
    EXPECT_EQ(m.drives.Open(path, OpenAccess::kRead, gone), DosError::kFileNotFound) << path;
    // The whole drive is checked and not just the path, so a file left under a shortened name
    // would be found too.
    EXPECT_TRUE(std::filesystem::is_empty(m.DriveC())) << path;
  }
}

}  // namespace
}  // namespace klv
