/*
 * Runs a boot image on a Unicorn core and plays the CP15 and HYP instructions which that core
 * lacks. A hook sees each instruction before it is executed: execute() decides whether the run is
 * over, observe() adds marks and loads to the trace, and play() stands in for the core where
 * needed and says where to go on. run() sets the goal and the state before it starts the engine,
 * and afterwards reads its result from the state that the hook left. base_ follows the image when
 * it moves, so offsets stay valid. take_trace() turns the collected steps into text.
 */
#include "tests/machine/traced_cpu.h"

#include "runtime/address.h"

#include <unicorn/unicorn.h>

#include <utility>

namespace {

// Unicorn does not report reaching this limit as an error. The state is then still running, which
// makes run() throw.
constexpr uint64_t instruction_limit = 20'000'000;
constexpr int lr = 14, pc_register = 15;

constexpr uint32_t always = 0xe;
// The offset fffffe is -2 words, which cancels the 8 bytes by which an ARM pc reads ahead.
constexpr uint32_t branch_to_itself = 0xeafffffe;

/// By opc1, CRn, CRm and opc2, one hexadecimal digit each. Protection-unit cores have their cacheable and
/// bufferable bits where others have TTBR0, TTBR1 and DACR.
const std::map<uint32_t, std::string> cp15_names = {
    {0x0000, "MIDR"},     {0x0001, "CTR"},      {0x0005, "MPIDR"},    {0x0011, "ID_PFR1"},
    {0x0014, "ID_MMFR0"}, {0x0015, "ID_MMFR1"}, {0x0100, "SCTLR"},    {0x0200, "TTBR0"},
    {0x0201, "TTBR1"},    {0x0202, "TTBCR"},    {0x0300, "DACR"},     {0x0500, "DAP"},
    {0x0501, "IAP"},      {0x0670, "DREGION7"}, {0x0671, "IREGION7"}, {0x0700, "V3CIALL"},
    {0x0750, "ICIALL"},   {0x0754, "CP15ISB"},  {0x0756, "BPIALL"},   {0x0760, "DCIALL"},
    {0x0770, "IDCIALL"},  {0x07a4, "DSB"},      {0x07e0, "DCCIALL"},  {0x07e1, "DCCIMVAC"},
    {0x07e2, "DCCISW"},   {0x07e3, "DCCITEST"}, {0x07f0, "UCCIALL"},  {0x0870, "TLBIALL"},
    {0x4000, "VPIDR"},    {0x4005, "VMPIDR"},   {0x4100, "HSCTLR"},   {0x4110, "HCR"},
    {0x4111, "HDCR"},     {0x4112, "HCPTR"},    {0x4113, "HSTR"},     {0x4c00, "HVBAR"},
    {0x4c95, "ICC_HSRE"}, {0x4cb0, "ICH_HCR"},
};

uint32_t field(uint32_t instruction, int shift, int bits)
{
    return instruction >> shift & ((1u << bits) - 1);
}

// Takes 0 to 15. Unicorn does not number sp, lr and pc on from r12, hence the table.
int unicorn_register(int number)
{
    constexpr int upper[] = {UC_ARM_REG_SP, UC_ARM_REG_LR, UC_ARM_REG_PC};
    return number < 13 ? UC_ARM_REG_R0 + number : upper[number - 13];
}

void checked(uc_err error)
{
    if (error != UC_ERR_OK)
        throw std::runtime_error(std::string("Unicorn: ") + uc_strerror(error));
}

uint32_t read_cpsr(uc_engine* engine)
{
    uint32_t cpsr;
    checked(uc_reg_read(engine, UC_ARM_REG_CPSR, &cpsr));
    return cpsr;
}

} // namespace

TracedCpu::TracedCpu(const Image& image, uint32_t load_address)
    : ram(0, address_space_end), image_(image), base_(load_address)
{
    ram.load(image, load_address);
    cp15 = {{"MIDR", 0x412fc0f1}, {"CTR", 0x8444c004}, {"ID_MMFR0", 0x10201105}}; // a Cortex-A15

    // The core underneath is an ARMv4, so any later instruction that is not played here ends the run.
    checked(uc_open(UC_ARCH_ARM, UC_MODE_ARM, &engine_));
    checked(uc_ctl_set_cpu_model(engine_, UC_CPU_ARM_SA1100));
    // The engine works directly on the buffer of `ram`, so what the guest writes is there for a
    // test to read, and the other way round.
    for (uint64_t half : {uint64_t{0}, address_space_end / 2})
        checked(uc_mem_map_ptr(engine_, half, address_space_end / 2, UC_PROT_ALL, ram.at(half)));

    // Unicorn takes a plain function, so the lambda captures nothing and gets the object back as
    // user data. The object must therefore stay at its address. A hook range that begins at 1 and
    // ends at 0 covers all addresses.
    const uc_cb_hookcode_t on_code = [](uc_engine*, uint64_t address, uint32_t, void* self) {
        static_cast<TracedCpu*>(self)->execute(static_cast<uint32_t>(address));
    };
    uc_hook hook;
    checked(uc_hook_add(engine_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(on_code), this, 1, 0));
}

TracedCpu::~TracedCpu()
{
    // Members are destroyed after this body, so the mapped RAM outlives the engine.
    uc_close(engine_);
}

uint32_t TracedCpu::reg(int number) const
{
    uint32_t value;
    checked(uc_reg_read(engine_, unicorn_register(number), &value));
    return value;
}

void TracedCpu::set_reg(int number, uint32_t value)
{
    checked(uc_reg_write(engine_, unicorn_register(number), &value));
}

void TracedCpu::call(const std::string& routine, uint32_t kernel, uint32_t r0, uint32_t r1)
{
    // A return address outside the routine: run() takes it as the goal, so arriving there means
    // that the routine returned. The registers below get distinct values, so that a swap is
    // noticed as well as an overwrite. r4 to r7 and r12 are not checked.
    constexpr uint32_t caller = 0x7ffffff0;
    const std::pair<int, uint32_t> kept[] = {{8, 0x888}, {9, kernel}, {10, 0xaaa}, {11, 0xbbb}, {13, 0xddd0}};

    for (auto [number, value] : kept)
        set_reg(number, value);
    set_reg(lr, caller);

    if (!run(routine, caller, r0, r1))
        throw std::runtime_error(routine + " did not return");
    for (auto [number, value] : kept) {
        if (reg(number) != value)
            throw std::runtime_error(routine + " destroyed r" + std::to_string(number));
    }
}

bool TracedCpu::run(const std::string& symbol, uint32_t kernel, uint32_t r0, uint32_t r1, uint32_t r2)
{
    set_reg(0, r0);
    set_reg(1, r1);
    set_reg(2, r2);
    goal_ = kernel;
    state_ = starting;

    const uc_err error =
        uc_emu_start(engine_, base_ + image_[symbol], address_space_end, 0, instruction_limit);
    // Covers a fault, an instruction that neither the core nor play() knows, and the instruction
    // limit. The address is that of the last instruction that was let through.
    if (state_ != arrived && state_ != spinning)
        throw std::runtime_error("the CPU stopped at 0x" + hex(previous_pc_) + ": " + uc_strerror(error) +
                                 "\n" + take_trace());
    return state_ == arrived;
}

void TracedCpu::execute(uint32_t pc)
{
    const uint32_t instruction = ram.word(pc);

    // An image can lie just where its kernel will, so the first instruction is never the goal.
    if (pc == goal_ && state_ != starting)
        state_ = arrived;
    else
        state_ = instruction == branch_to_itself ? spinning : running;
    // Stops ahead of the instruction, so it leaves no trace and the pc still points at it.
    if (state_ != running) {
        uc_emu_stop(engine_);
        return;
    }

    // Observing comes first, because it needs the previous pc and the registers as they are before
    // play() changes them.
    observe(pc, instruction);
    previous_pc_ = pc;
    if (const auto next = play(pc, instruction))
        set_reg(pc_register, *next);
}

// For the output, the unsigned distance from the previous pc tells a call from the routine's own
// loop: it is below the routine's size only from inside, and a caller at a lower address wraps
// round to a huge value.
void TracedCpu::observe(uint32_t pc, uint32_t instruction)
{
    // The instruction just before boot_fixup jumps to boot_overlap_check in the copy, so the pc
    // now gives the new base. This has to precede the lookup of marks, which subtracts the base.
    if (previous_pc_ == base_ + jump_to_copy_) {
        base_ = pc - image_["boot_overlap_check"];
        trace_.push_back({"<move>"});
    }

    if (const auto mark = marks_.find(pc - base_); mark != marks_.end())
        trace_.push_back({"<" + mark->second + ">"});

    // That routine's own loop comes back to its first instruction too.
    if (pc == base_ + output_routine_ && previous_pc_ - pc >= image_.sizes.at("boot_output"))
        output += ram.at(reg(0));

    // A load with a register as its stride: the reads that evict an ARMv4 cache.
    if ((instruction & 0xfff00ff0) == 0xe6900000)
        trace_.push_back({"load", reg(field(instruction, 16, 4))});
}

/// Where to go on, if the instruction is one that is played here.
std::optional<uint32_t> TracedCpu::play(uint32_t pc, uint32_t instruction)
{
    constexpr uint32_t hvc_from_hyp = 0x08, hvc_from_below = 0x14;

    // Matches a register transfer with coprocessor 15 in either direction, under any condition.
    if ((instruction & 0x0f000f10) == 0x0e000f10) {
        if (field(instruction, 28, 4) != always)
            throw std::runtime_error("conditional CP15 instructions are not played");
        play_cp15(instruction);
    } else if (instruction == 0xf57ff06f) {
        trace_.push_back({"ISB"});
    } else if (in_hyp_mode && (instruction & 0xffff0fff) == 0xe10f0000) { // mrs from the CPSR
        // The core below knows nothing of HYP mode, so the mode bits are replaced: 0x600001d3
        // reads as 0x600001da.
        set_reg(field(instruction, 12, 4), (read_cpsr(engine_) & ~0x1f) | 0x1a);
    } else if (in_hyp_mode && (instruction & 0xfffffff0) == 0xe12ef300) { // msr to ELR_hyp
        hyp_return_ = reg(field(instruction, 0, 4));
    } else if (in_hyp_mode && instruction == 0xe160006e) {
        trace_.push_back({"ERET"});
        in_hyp_mode = false;
        return hyp_return_;
    } else if (instruction == 0xe1400070) {
        trace_.push_back({"HVC"});
        hyp_return_ = pc + 4;
        // The exchange enters HYP mode and yields the mode before, which selects the vector.
        return cp15["HVBAR"] + (std::exchange(in_hyp_mode, true) ? hvc_from_hyp : hvc_from_below);
    } else {
        return std::nullopt;
    }
    // The core must skip what was played, as it cannot execute it.
    return pc + 4;
}

void TracedCpu::play_cp15(uint32_t instruction)
{
    constexpr uint32_t z_flag = 1 << 30;

    const uint32_t crn = field(instruction, 16, 4);
    // 0xee110f10 has opc1 0, CRn 1, CRm 0 and opc2 0, so its key is 0x0100, SCTLR.
    const uint32_t key =
        field(instruction, 21, 3) << 12 | crn << 8 | field(instruction, 0, 4) << 4 | field(instruction, 5, 3);
    const std::string name = cp15_names.contains(key) ? cp15_names.at(key) : "unknown" + hex(key);
    const int number = static_cast<int>(field(instruction, 12, 4));
    const bool is_read = field(instruction, 20, 1);

    // Has to precede the reads: this operation is encoded as a read into r15, which stands for the
    // flags, and set_reg() would overwrite the pc.
    if (name == "DCCITEST") {
        // The cache is clean at every third test.
        const uint32_t cpsr = (read_cpsr(engine_) & ~z_flag) | (++cache_tests_ % 3 == 0 ? z_flag : 0);
        checked(uc_reg_write(engine_, UC_ARM_REG_CPSR, &cpsr));
        trace_.push_back({name});
    } else if (is_read) {
        set_reg(number, cp15[name]);
        trace_.push_back({name + "?"});
    } else if (name == "DCCIMVAC" || name == "DCCISW") {
        trace_.push_back({name, reg(number)});
    } else if ((crn == 7 || crn == 8) && reg(number) == 0) {
        trace_.push_back({name});
    } else {
        // The trace shows what the guest wrote, not what stuck: f with bit 0 stuck is stored as e.
        cp15[name] = reg(number) & ~stuck_at_zero[name];
        trace_.push_back({name + "=" + hex(reg(number))});
    }
}

std::string TracedCpu::take_trace()
{
    const std::vector<Step> steps = std::exchange(trace_, {});
    const auto distance = [&](size_t index) {
        return static_cast<int32_t>(*steps[index + 1].operand - *steps[index].operand);
    };

    std::string text;
    for (size_t first = 0, last; first < steps.size(); first = last + 1) {
        text += (first == 0 ? "" : " ") + steps[first].text;
        last = first;
        if (!steps[first].operand)
            continue;

        // Operands 0, 40, 80 and 100 give one run 0..80/40 and then 100 by itself. Any two
        // neighbours of one name form a run, since the first distance is compared with itself.
        while (last + 1 < steps.size() && steps[last + 1].text == steps[first].text &&
               distance(last) == distance(first))
            ++last;
        text += "(" + hex(*steps[first].operand);
        if (last != first)
            text += ".." + hex(*steps[last].operand) + "/" + hex(std::abs(distance(first)));
        text += ")";
    }
    return text;
}
