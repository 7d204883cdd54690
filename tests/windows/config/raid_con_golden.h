// Golden RAID.CON texts shared by the tests of the text and of the configuration write.
#pragma once

namespace windows_test {

// RAID 5 over three columns of one 1 GB drive each (2097152 sectors) on channel 1, targets
// 0-2, with 64K stripes: 3072 MB / 3 x 2.
inline const char* const kRaid5Text =
    "\n"
    "Number Of Logical Drives: 1. \n"
    " \n"
    "Logical Drive 1\n"
    "State                : Optimal  \n"
    "RAID TYPE            : 5 \n"
    "Write Policy         : Write Thru \n"
    "Read Policy          : Read Ahead \n"
    "Cache Policy         : Direct I/O \n"
    "Stripe Size          : 64K Bytes\n"
    "No. of Stripes       : 3 \n"
    "Size                 : 2048MB \n"
    "Component Physical Drives : \n"
    " \n"
    "RANK 0 \n"
    "        CHANNEL : 1, TARGET : 0 \n"
    "        CHANNEL : 1, TARGET : 1 \n"
    "        CHANNEL : 1, TARGET : 2 \n";

}  // namespace windows_test
