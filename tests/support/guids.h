// GUIDs, spelled out a second time so that a slip in the stub's own cannot pass.
#pragma once

namespace guid {

// These are texts, not the binary form. Pass them through guid_bytes before comparing them with
// memory, because the first three groups are stored with their bytes reversed.
constexpr char loaded_image[] = "5b1b31a1-9562-11d2-8e3f-00a0c969723b";
constexpr char file_system[] = "964e5b22-6459-11d2-8e39-00a0c969723b";
// The information type that GetInfo takes for a file's size and attributes, not a protocol that a
// handle carries.
constexpr char file_info[] = "09576e92-6d3f-11d2-8e39-00a0c969723b";
constexpr char path_from_text[] = "05c99a21-c70f-4ad2-8a5f-35df3343f51e";
constexpr char load_file2[] = "4006c0c1-fcb3-403e-996d-4a6c8724e06d";
constexpr char rng[] = "3152bca5-eade-433d-862e-c01cdc291f44";
// Names an algorithm to ask the rng protocol for, and is not a protocol itself.
constexpr char rng_raw[] = "e43176d7-b6e8-4827-b784-7ffdc4b68561";
constexpr char tcg2[] = "607f766c-7455-42be-930b-e4d76db2720f";
constexpr char confidential[] = "96751a3d-72f4-41a6-a794-ed5d0e67ae6b";
constexpr char graphics[] = "9042a9de-23dc-4a38-96fb-7aded080516a";
// Marks handles and has no interface behind it, so there is nothing to call.
constexpr char console_out[] = "d3b36f2c-d551-11d4-9a46-0090273fc14d";
constexpr char pci_io[] = "4cf5b200-68b8-4ca5-9eec-b23e3f50029a";
constexpr char memory_attribute[] = "f4560cf6-40ec-4b4a-a192-bf1d57d0b189";

// The vendor GUID of the variables that UEFI itself defines, such as SecureBoot. It qualifies a
// variable's name.
constexpr char global_variable[] = "8be4df61-93ca-11d2-aa0d-00e098032b8c";
constexpr char shim_lock[] = "605dab50-e046-4300-abb6-3dd810dd8b23";

// The firmware's tables
constexpr char device_tree[] = "b1b621d5-f19c-41a5-830b-d9152c69aae0";
constexpr char runtime_properties[] = "eb66918a-7eef-402a-842e-931d21c38ae9";
// A configuration table that goes with the tcg2 protocol: it holds events logged after the log was
// first fetched.
constexpr char tcg2_final_events[] = "1e2ed096-30e2-4254-bd89-863bbef82325";
constexpr char confidential_final_events[] = "dd4a4648-2de7-4665-964d-21d9ef5fb446";

// The stub's tables
constexpr char cpu_state[] = "ef79e4aa-3c3d-4989-b902-07a943e550d2";
constexpr char screen[] = "e03fc20a-85dc-406e-b90e-4ab502371d95";
constexpr char event_log[] = "b7799cb0-eca2-4943-9667-1fae07b747fa";
constexpr char initrd[] = "5568e427-68fc-4f3d-ac74-ca555231cc68";
constexpr char seed[] = "1ce1e5bc-7ceb-42f2-81e5-8aadf180f57b";
constexpr char memreserve[] = "888eb0c6-8ede-4ff5-a8f0-9aee5cb977c2";
constexpr char memory_map[] = "800f683f-d08b-423a-a293-965c3c6fe2b4";

} // namespace guid
