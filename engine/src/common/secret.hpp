#pragma once
// Storage for passwords, answers, keys and plaintexts: wiped, spare capacity included,
// whenever it is freed or moved on growth.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <openssl/crypto.h>
#include <string.h> // explicit_bzero: a wipe the compiler may not drop, at memset speed
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <utility>
#include <vector>

namespace gwpp {

inline constexpr std::size_t large_secret_block = std::size_t{4} << 20;

// Large blocks (a whole request text) ask for huge pages: far fewer page faults while they
// are filled and wiped.
inline void advise_huge_pages(void* block, std::size_t bytes) noexcept {
    constexpr std::size_t page = 4096;
    if (bytes < large_secret_block) return;
    auto start = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
    auto end = reinterpret_cast<std::uintptr_t>(block) + bytes;
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

// Zeroes the block so that the compiler may not drop it; a large block is wiped by the worker
// pool, piece by piece side by side.
void wipe_block(void* block, std::size_t bytes) noexcept;

template <typename T>
struct WipingAllocator {
    using value_type = T;

    WipingAllocator() noexcept = default;
    template <typename U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        T* block = std::allocator<T>{}.allocate(n);
        advise_huge_pages(block, n * sizeof(T));
        return block;
    }
    void deallocate(T* p, std::size_t n) noexcept {
        wipe_block(p, n * sizeof(T));
        std::allocator<T>{}.deallocate(p, n);
    }

    template <typename U>
    bool operator==(const WipingAllocator<U>&) const noexcept {
        return true;
    }
};

// The same, but growth leaves new elements unset: no zero-filling pass before they are written.
template <typename T>
struct UnsetWipingAllocator : WipingAllocator<T> {
    template <typename U>
    struct rebind {
        using other = UnsetWipingAllocator<U>;
    };
    UnsetWipingAllocator() noexcept = default;
    template <typename U>
    UnsetWipingAllocator(const UnsetWipingAllocator<U>&) noexcept {}

    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// Wiping bytes whose growth leaves them unset: for blocks written whole at once.
using UnsetSecretBytes = std::vector<unsigned char, UnsetWipingAllocator<unsigned char>>;

// The small-string buffer lives inside the object and is not freed through the allocator,
// so the destructor wipes the whole capacity itself; a large block is left to the allocator,
// which wipes it as it frees it.
class SecretString : public std::basic_string<char, std::char_traits<char>, WipingAllocator<char>> {
public:
    using Base = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;
    using Base::Base;
    SecretString() = default;
    explicit SecretString(std::string_view text) : Base(text.data(), text.size()) {}
    SecretString(const SecretString&) = default;
    SecretString(SecretString&& other) noexcept : Base(std::move(static_cast<Base&>(other))) {
        other.wipe();
    }
    SecretString& operator=(const SecretString&) = default;
    SecretString& operator=(SecretString&& other) noexcept {
        wipe();
        Base::operator=(std::move(static_cast<Base&>(other)));
        other.wipe();
        return *this;
    }
    ~SecretString() {
        if (capacity() < large_secret_block) wipe();
    }

    std::string_view view() const noexcept { return {data(), size()}; }

    // Zeroes every byte up to capacity, then empties the string.
    void wipe() noexcept {
        if (capacity() > 0) wipe_block(data(), capacity());
        clear();
    }
};

using SecretBytes = std::vector<unsigned char, WipingAllocator<unsigned char>>;

} // namespace gwpp
