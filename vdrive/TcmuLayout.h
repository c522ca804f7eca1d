#pragma once
// Offsets and constants of the target_core_user ring (the kernel's uapi header
// linux/target_core_user.h). That header is C only, so TcmuLayout.c reads it and exports what the
// ring code needs.

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
extern "C" {
#else
#include <stddef.h>
#include <stdint.h>
#endif

struct TcmuLayout
{
    size_t mailboxSize;
    size_t mailboxFlags, ringOffset, ringSize, head, tail;
    size_t headerSize, lengthAndOp, userFlags;
    size_t vectorCount, cdbOffset, vectors, vectorSize, vectorBase, vectorLength;
    size_t status, readLength, sense, senseSize;
    uint32_t opMask, opCommand;
    uint16_t canReadLength;
    uint8_t readLengthFlag;
};
extern const struct TcmuLayout kTcmuLayout;

#ifdef __cplusplus
}
#endif
