// Real images, made as a user makes them, and the RAM that they run in.
#pragma once

#include "tests/support/bytes.h"

#include <map>

inline const Path source_folder = SOURCE_FOLDER;
inline const Path arm_folder = ARM_FOLDER;

/// One of the raw binaries of tests/probe.
Bytes test_program(const std::string& name);

/// The probe, followed by bytes that it never looks at.
Bytes probe_kernel(const Bytes& tail = noise(5001));

struct Image {
    explicit Image(Bytes kernel_bytes, const std::string& bss_size = "0");

    /// A symbol's link address.
    uint32_t operator[](const std::string& symbol) const;

    Bytes kernel;
    Path path;
    Bytes file;
    std::map<std::string, uint32_t> symbols;
    std::map<std::string, uint32_t> sizes;
};

/// Sparse RAM in a file, which a test fills before a run and reads after it.
class Ram {
public:
    /// An undefined instruction. Zeroed memory would run as no-ops, and would hide a bss that was not
    /// cleared.
    static constexpr uint32_t dirt = 0xe7f000f0;

    Ram(uint32_t base, uint64_t size);
    Ram(const Ram&) = delete;
    ~Ram();

    char* at(uint64_t address, uint64_t size = 1) const;
    Bytes read(uint64_t address, uint64_t size) const { return {at(address, size), size}; }
    uint32_t word(uint64_t address) const;
    bool holds(uint64_t address, const Bytes& bytes) const;

    void write(uint64_t address, const Bytes& bytes);
    void soil(uint64_t address, uint64_t size);

    /// Loads an image, with dirt where its bss, stack and heap will be.
    void load(const Image& image, uint32_t address);

    /// How much of the stack and of the heap the image at `address` has written to.
    uint32_t stack_used(const Image& image, uint32_t address) const;
    uint32_t heap_used(const Image& image, uint32_t address) const;

    const Path& path() const { return path_; }
    uint64_t size() const { return size_; }

private:
    uint32_t base_;
    uint64_t size_;
    Path path_;
    char* bytes_;
};
