// The fault syntax of the state folder's "faults" file.

#include "vdrive/FaultPlan.h"

#include <gtest/gtest.h>

using quillmere::vdrive::FaultPlan;
using quillmere::vdrive::FormatFault;
using quillmere::vdrive::ParseFault;

namespace {

TEST(FaultSyntax, RejectsWhatItCannotUse)
{
    for (const char* bad : {"write:0", "write:x", "block:", "read:x", "busy:-1", "busy:0s", "refuse:disc",
                            "write:1=G/00/00", "write:1=3/100/0", "medium-change:1", "explode"})
        EXPECT_FALSE(ParseFault(bad).Ok()) << bad;
    for (const char* good :
         {"write:3", "block:-150=3/0C/00", "read:20=3/11/05", "busy:2.5s", "busy:0.0000000000005s", "not-ready:4",
          "buffer-full:1", "refuse:cue-sheet", "refuse:format=3/31/00", "refuse:sync",
          "refuse:close=3/72/03", "medium-change"}) {
        auto fault = ParseFault(good);
        ASSERT_TRUE(fault.Ok()) << good;
        EXPECT_TRUE(ParseFault(FormatFault(*fault)).Ok()) << FormatFault(*fault);
    }
}

TEST(FaultPlan, CountsDownAndIsUsedUp)
{
    std::vector<std::string> problems;
    // Only bogus is a problem; empty lines and comments are passed over.
    FaultPlan plan = FaultPlan::Parse("write:2\nbogus\n\n# note\nbusy:1\n", &problems);
    EXPECT_EQ(problems.size(), 1u);
    ASSERT_EQ(plan.Faults().size(), 2u);
    bool changed = false;
    EXPECT_TRUE(plan.BeforeCommand(changed).busy);
    EXPECT_FALSE(plan.BeforeCommand(changed).busy);
    // The first write only lowers the count of write:2.
    EXPECT_FALSE(plan.BeforeWrite(0, 32, changed).sense);
    EXPECT_TRUE(plan.BeforeWrite(32, 32, changed).sense);
    EXPECT_TRUE(plan.Empty());
    EXPECT_TRUE(changed);
}

} // namespace
