/*
 * Checks how stub_install_seed_table builds the kernel's random seed table from the firmware's
 * generator, a variable and a table left by an earlier boot stage, in that order. Each test sets
 * up fake firmware with some of these sources, may make one call fail, and then looks at the
 * installed table, the console and the memory that was given back. A last test covers the plain
 * stub_rng_fill.
 */
#include "stub/records/seed.h"
#include "tests/host/fake/devices.h"

namespace {

// Each source consists of a single letter of its own, so the table shows what went in and a search
// for the letters finds what was left behind.
const Bytes raw(32, 'R');
const Bytes variable(16, 'V');
// The longest earlier seed that is still taken over; one byte more and it is left out, as a later
// test shows.
const Bytes earlier(512, 'E');

const std::string no_seed = line("WARNING: Failed to obtain seed from EFI_RNG_PROTOCOL or EFI variable");
const std::string retaining = "EFI stub: WARNING: Retaining bootloader-supplied seed only";

Bytes table_of(const Bytes& seed)
{
    return le(seed.size()) + seed;
}

struct Case {
    const char* what;
    bool has_rng;
    bool has_variable;
    Bytes earlier_seed;
    const char* failing = "";
    Status failure = EFI_SUCCESS;

    // From here on the fields are expected results; those above set up the firmware.
    Status status;
    Bytes installed_seed;
    // A variable is used only if it can be deleted, so that no later boot gets the same seed: when
    // SetVariable fails, it stays and its bytes are left out.
    bool variable_left = false;
    std::string console;
};

TEST(Seed, JoinsItsSourcesAndWipesWhatItDoesNotHandOn)
{
    // Only EFI_UNSUPPORTED leads to a second try, with the default algorithm, which yields 'D'. If
    // installing fails, the earlier table stays in force but the variable is already gone; if
    // memory runs out, the variable has not been touched.
    const Case cases[] = {
        {"all three", true, true, earlier, "", {}, EFI_SUCCESS, raw + variable + earlier},
        {"the generator alone", true, false, "", "", {}, EFI_SUCCESS, raw},
        {"the variable alone", false, true, "", "", {}, EFI_SUCCESS, variable},
        {"the earlier table alone", false, false, earlier, "", {}, EFI_NOT_FOUND, earlier},
        {"no raw algorithm", true, false, "", "GetRNG", EFI_UNSUPPORTED, EFI_SUCCESS, Bytes(32, 'D')},
        {"a failing generator", true, true, "", "GetRNG", EFI_NOT_READY, EFI_SUCCESS, variable},
        {"a variable that stays", true, true, "", "SetVariable", EFI_DEVICE_ERROR, EFI_SUCCESS, raw, true},
        {"nothing new", true, false, earlier, "GetRNG", EFI_NOT_READY, EFI_NOT_READY, earlier, false,
         no_seed + retaining},
        {"no installation", true, true, earlier, "InstallTable", EFI_DEVICE_ERROR, EFI_DEVICE_ERROR, earlier,
         false, no_seed + retaining},
        {"no memory", true, true, earlier, "AllocatePool", EFI_OUT_OF_RESOURCES, EFI_OUT_OF_RESOURCES,
         earlier, true, line("WARNING: Failed to allocate memory for RNG seed.") + retaining},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Firmware firmware;
        std::optional<Rng> rng;
        if (c.has_rng)
            rng.emplace();
        if (c.has_variable)
            firmware.set_variable(u"RandomSeed", guid::seed, variable);
        if (!c.earlier_seed.empty())
            firmware.add_table(guid::seed, table_of(c.earlier_seed));
        firmware.fail(c.failing, c.failure);

        EXPECT_EQ(stub_install_seed_table(), c.status);
        EXPECT_EQ(firmware.take_console(), c.console);
        EXPECT_EQ(!firmware.variables.empty(), c.variable_left);
        EXPECT_TRUE(firmware.holds_nothing_loose());

        const auto [type, table] = firmware.table_block(guid::seed);
        const Bytes expected = table_of(c.installed_seed);
        EXPECT_EQ(type, EfiACPIReclaimMemory);
        // The block may be longer than the table in it, so only its start is compared.
        EXPECT_EQ(table.substr(0, expected.size()), expected);

        // Seed bytes may remain only in the installed table: the rest of its block and all freed
        // blocks are searched for the letters of the sources.
        Bytes not_handed_on = table.substr(expected.size());
        for (const Bytes& block : firmware.freed)
            not_handed_on += block;
        EXPECT_EQ(not_handed_on.find_first_of("RDVE"), Bytes::npos);
    }
}

TEST(Seed, AnOversizedEarlierTableIsReplacedButNotTouched)
{
    Firmware firmware;
    Rng rng;
    const Bytes oversized = table_of(earlier + "E");
    const char* const old = firmware.add_table(guid::seed, oversized);

    EXPECT_EQ(stub_install_seed_table(), EFI_SUCCESS);
    EXPECT_EQ(firmware.table_block(guid::seed).contents, table_of(raw));
    // The old table is read again at its own address, to show that it was not wiped like one that
    // is taken over.
    EXPECT_EQ(Bytes(old, oversized.size()), oversized);
}

TEST(Seed, FillUsesTheDefaultAlgorithm)
{
    Firmware firmware;
    uint8_t buffer[3] = {};
    EXPECT_EQ(stub_rng_fill(2, buffer), EFI_NOT_FOUND);

    Rng rng;
    EXPECT_EQ(stub_rng_fill(2, buffer), EFI_SUCCESS);
    // The third byte shows that nothing is written past the length of 2.
    EXPECT_THAT(buffer, ElementsAre('D', 'D', 0));
}

} // namespace
