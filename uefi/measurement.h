// The TCG2 protocol, its confidential-computing twin, and the event log that both keep.
#pragma once

#include "uefi/types.h"

namespace efi {

constexpr Guid EFI_TCG2_PROTOCOL_GUID = make_guid("607f766c-7455-42be-930b-e4d76db2720f");
constexpr Guid EFI_TCG2_FINAL_EVENTS_TABLE_GUID = make_guid("1e2ed096-30e2-4254-bd89-863bbef82325");
constexpr Guid EFI_CC_MEASUREMENT_PROTOCOL_GUID = make_guid("96751a3d-72f4-41a6-a794-ed5d0e67ae6b");
constexpr Guid EFI_CC_FINAL_EVENTS_TABLE_GUID = make_guid("dd4a4648-2de7-4665-964d-21d9ef5fb446");

enum EFI_TCG2_EVENT_LOG_FORMAT : uint32_t {
    EFI_TCG2_EVENT_LOG_FORMAT_TCG_1_2 = 1,
    EFI_TCG2_EVENT_LOG_FORMAT_TCG_2 = 2,
};

inline constexpr uint32_t EV_NO_ACTION = 3;
inline constexpr uint32_t EV_EVENT_TAG = 6;
inline constexpr uint16_t EFI_TCG2_EVENT_HEADER_VERSION = 1;

struct [[gnu::packed]] EFI_TCG2_EVENT_HEADER {
    uint32_t HeaderSize;
    uint16_t HeaderVersion;
    uint32_t PCRIndex; ///< MrIndex, to the confidential-computing protocol
    uint32_t EventType;
};
static_assert(sizeof(EFI_TCG2_EVENT_HEADER) == 14);

/// The event's data follows it.
struct [[gnu::packed]] EFI_TCG2_EVENT {
    uint32_t Size;
    EFI_TCG2_EVENT_HEADER Header;
};

struct EFI_TCG2_PROTOCOL {
    void* GetCapability;
    Status (*GetEventLog)(EFI_TCG2_PROTOCOL* This, EFI_TCG2_EVENT_LOG_FORMAT EventLogFormat,
                          PhysicalAddress* EventLogLocation, PhysicalAddress* EventLogLastEntry,
                          BOOLEAN* EventLogTruncated);
    Status (*HashLogExtendEvent)(EFI_TCG2_PROTOCOL* This, uint64_t Flags, PhysicalAddress DataToHash,
                                 uint64_t DataToHashLen, const EFI_TCG2_EVENT* EfiTcgEvent);
};
EFI_ASSERT_LAYOUT(offsetof(EFI_TCG2_PROTOCOL, HashLogExtendEvent) == 8);

/// Its first three members are those of the TCG2 protocol.
struct EFI_CC_MEASUREMENT_PROTOCOL : EFI_TCG2_PROTOCOL {
    Status (*MapPcrToMrIndex)(EFI_CC_MEASUREMENT_PROTOCOL* This, uint32_t PcrIndex, uint32_t* MrIndex);
};
EFI_ASSERT_LAYOUT(sizeof(EFI_CC_MEASUREMENT_PROTOCOL) == 16);

// Events follow one another without padding, so each can lie at any address.

/// Every event of format 1, and the first of format 2. Its data follows it.
struct [[gnu::packed]] TCG_PCClientPCREvent {
    uint32_t pcrIndex;
    uint32_t eventType;
    uint8_t digest[20];
    uint32_t eventDataSize;
};
static_assert(sizeof(TCG_PCClientPCREvent) == 32);

/// The data of the first event of format 2. numberOfAlgorithms TCG_EfiSpecIdEventAlgorithmSize follow it.
struct [[gnu::packed]] TCG_EfiSpecIDEventStruct {
    char signature[16];
    uint32_t platformClass;
    uint8_t specVersionMinor;
    uint8_t specVersionMajor;
    uint8_t specErrata;
    uint8_t uintnSize;
    uint32_t numberOfAlgorithms;
};
static_assert(sizeof(TCG_EfiSpecIDEventStruct) == 28);

struct [[gnu::packed]] TCG_EfiSpecIdEventAlgorithmSize {
    uint16_t algorithmId;
    uint16_t digestSize;
};

/// The head of the other events of format 2. `count` digests follow, each behind its 16-bit hashAlg, then
/// the 32-bit eventSize and the data.
struct [[gnu::packed]] TCG_PCR_EVENT2 {
    uint32_t pcrIndex;
    uint32_t eventType;
    uint32_t count;
};
static_assert(sizeof(TCG_PCR_EVENT2) == 12);

/// Events of format 2 follow it. EFI_CC_FINAL_EVENTS_TABLE has the same layout.
struct EFI_TCG2_FINAL_EVENTS_TABLE {
    uint64_t Version;
    uint64_t NumberOfEvents;
};

} // namespace efi
