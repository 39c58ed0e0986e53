#pragma once

#include "uefi/memory.h"

#include <utility>

/// Null on failure. A size beyond 32 bits gives EFI_OUT_OF_RESOURCES.
void* allocate_pool(efi::EFI_MEMORY_TYPE type, efi::Status& status, uint64_t size);

/// Does nothing for null.
void free_pool(void* block);

/// Owns a block of pool memory that begins with a T. The firmware does not clear it.
template <class T>
class Pool {
public:
    /// Takes over a block that has been allocated already.
    explicit Pool(T* block) : block_(block) {}

    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    ~Pool() { free_pool(block_); }

    static Pool allocate(efi::EFI_MEMORY_TYPE type, uint64_t size = sizeof(T))
    {
        efi::Status status;
        void* const block = allocate_pool(type, status, size);
        return Pool(static_cast<T*>(block), status);
    }

    explicit operator bool() const { return block_ != nullptr; }

    /// Why allocate() gave no block.
    efi::Status status() const { return status_; }

    T* get() const { return block_; }
    T& operator*() const { return *block_; }
    T* operator->() const { return block_; }

    T* release() { return std::exchange(block_, nullptr); }

    /// Frees the block now, where that has to come before a message.
    void reset() { free_pool(release()); }

private:
    Pool(T* block, efi::Status status) : block_(block), status_(status) {}

    T* block_;
    efi::Status status_ = efi::EFI_SUCCESS;
};
