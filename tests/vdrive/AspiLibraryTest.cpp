// The shared library loads with dlopen and answers through its two entry points.

#include "DriveHost.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// Uses the library as a client would, with no link to its symbols: both functions are looked up by
// name, and each request goes through one block.
TEST(AspiLibrary, LoadsAndAnswersInquiry)
{
    vdrive_test::TemporaryFolder folder;
    ::setenv("QUILLMERE_VDRIVE_DIR", folder.Path().c_str(), 1);
    // The folder variable is set before loading, so the library can find it from its first call.
    // RTLD_NOW makes unresolved symbols fail here and not at a later call.
    void* library = ::dlopen(QUILLMERE_VDRIVE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    auto supportInfo =
        reinterpret_cast<GetASPI32SupportInfoFunction>(::dlsym(library, "GetASPI32SupportInfo"));
    auto send = reinterpret_cast<SendASPI32CommandFunction>(::dlsym(library, "SendASPI32Command"));
    ASSERT_NE(supportInfo, nullptr);
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(supportInfo(), 0x0101u); // completed, one host adapter

    SRB_HAInquiry adapter{};
    adapter.SRB_Cmd = quillmere::drive::kSrbCommandHostAdapterInquiry;
    EXPECT_EQ(send(&adapter), quillmere::drive::kSrbStatusCompleted);
    EXPECT_EQ(adapter.HA_Count, 1);

    uint8_t answer[64] = {};
    SRB_ExecSCSICmd block{};
    block.SRB_Cmd = quillmere::drive::kSrbCommandExecute;
    block.SRB_Flags = 0x48;
    block.SRB_BufLen = sizeof answer;
    block.SRB_BufPointer = answer;
    block.SRB_SenseLen = 24;
    block.SRB_CDBLen = 6;
    block.CDBByte[0] = 0x12;
    // The allocation length 0x40 is 64, the size of the answer buffer.
    block.CDBByte[4] = 0x40;
    EXPECT_EQ(send(&block), quillmere::drive::kSrbStatusCompleted);
    EXPECT_EQ(answer[0], 0x05);
    // Vendor (8 characters) and product (16) stand side by side without a terminator, hence memcmp
    // over 24 bytes.
    EXPECT_EQ(std::memcmp(answer + 8, "QUILLMREVIRTUAL RECORDER", 24), 0);

    // No device at another target; no medium at the drive.
    block.SRB_Target = 1;
    EXPECT_EQ(send(&block), quillmere::drive::kSrbStatusNoDevice);
    block.SRB_Target = 0;
    // The same block now carries TEST UNIT READY, whose failure must arrive as CHECK CONDITION (2)
    // with additional sense code 3Ah, medium not present.
    block.CDBByte[0] = 0x00;
    block.CDBByte[4] = 0;
    EXPECT_EQ(send(&block), quillmere::drive::kSrbStatusError);
    EXPECT_EQ(block.SRB_TargStat, 2);
    EXPECT_EQ(block.SenseArea[12], 0x3A);

    SRB_GetDiskInfo disk{};
    disk.SRB_Cmd = quillmere::drive::kSrbCommandGetDiskInfo;
    EXPECT_EQ(send(&disk), quillmere::drive::kSrbStatusCompleted);
    EXPECT_EQ('A' + disk.SRB_Int13HDriveInfo, 'V');
    ::dlclose(library);
}

} // namespace
