// With COMSPEC unset or empty, the run starts the doscmd installed beside its own binary:
// a copy of the program in a folder of its own, with a stand-in doscmd there that records
// how it was called and lists one file.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/program/program_run.h"

namespace {

TEST(InterpreterBesideTest, TheDoscmdBesideTheProgramIsFoundAndRun) {
  for (const char* comspec : {"\x01unset", ""}) {
    ProgramFixture fixture;
    fixture.MakeFile("a.bak");
    fixture.MakeFile("b.bak");
    const std::string bin = fixture.root() + "/bin";
    std::filesystem::create_directory(bin);
    std::filesystem::copy_file(TIRLOSKA_BINARY, bin + "/tirloska");
    {
      std::ofstream doscmd(bin + "/doscmd");
      doscmd << "#!/bin/sh\nprintf '%s\\n' \"$@\" > beside.args\n"
                "printf 'C:\\\\a.bak\\r\\n' > tirloska.dat\n";
    }
    ASSERT_EQ(::chmod((bin + "/doscmd").c_str(), 0755), 0);
    fixture.binary = bin + "/tirloska";

    const ProgramResult result = fixture.Run({"c"}, "", {{"COMSPEC", comspec}});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(fixture.ReadWork("beside.args"), "/C\ndir C:\\*.bak /b /s >tirloska.dat\n");
    EXPECT_FALSE(fixture.DriveHas("a.bak")) << "the listing of the doscmd beside was acted on";
    EXPECT_TRUE(fixture.DriveHas("b.bak")) << "only what it listed is deleted";
  }
}

}  // namespace
