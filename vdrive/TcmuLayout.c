#include "TcmuLayout.h"

#include <linux/target_core_user.h>
#include <stddef.h>

const struct TcmuLayout kTcmuLayout = {
    .mailboxSize = sizeof(struct tcmu_mailbox),
    .mailboxFlags = offsetof(struct tcmu_mailbox, flags),
    .ringOffset = offsetof(struct tcmu_mailbox, cmdr_off),
    .ringSize = offsetof(struct tcmu_mailbox, cmdr_size),
    .head = offsetof(struct tcmu_mailbox, cmd_head),
    .tail = offsetof(struct tcmu_mailbox, cmd_tail),
    .headerSize = sizeof(struct tcmu_cmd_entry_hdr),
    .lengthAndOp = offsetof(struct tcmu_cmd_entry_hdr, len_op),
    .userFlags = offsetof(struct tcmu_cmd_entry_hdr, uflags),
    .vectorCount = offsetof(struct tcmu_cmd_entry, req.iov_cnt),
    .cdbOffset = offsetof(struct tcmu_cmd_entry, req.cdb_off),
    .vectors = offsetof(struct tcmu_cmd_entry, req.iov),
    .vectorSize = sizeof(struct iovec),
    .vectorBase = offsetof(struct iovec, iov_base),
    .vectorLength = offsetof(struct iovec, iov_len),
    .status = offsetof(struct tcmu_cmd_entry, rsp.scsi_status),
    .readLength = offsetof(struct tcmu_cmd_entry, rsp.read_len),
    .sense = offsetof(struct tcmu_cmd_entry, rsp.sense_buffer),
    .senseSize = TCMU_SENSE_BUFFERSIZE,
    .opMask = TCMU_OP_MASK,
    .opCommand = TCMU_OP_CMD,
    .canReadLength = TCMU_MAILBOX_FLAG_CAP_READ_LEN,
    .readLengthFlag = TCMU_UFLAG_READ_LEN,
};
