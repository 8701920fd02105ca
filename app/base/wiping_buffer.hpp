#pragma once
// A fixed-size byte buffer for secrets: overwritten in full when it is released.

#include <cstddef>
#include <memory>
#include <openssl/crypto.h>
#include <string_view>

namespace gwpp::base {

class WipingBuffer {
public:
    explicit WipingBuffer(std::size_t capacity)
        : bytes_(std::make_unique<char[]>(capacity)), capacity_(capacity) {}
    ~WipingBuffer() { OPENSSL_cleanse(bytes_.get(), capacity_); }
    WipingBuffer(const WipingBuffer&) = delete;
    WipingBuffer& operator=(const WipingBuffer&) = delete;

    char* data() { return bytes_.get(); }
    std::size_t capacity() const { return capacity_; }
    // The bytes in use; never beyond the capacity, which does not grow.
    void setSize(std::size_t size) { size_ = size < capacity_ ? size : capacity_; }
    std::string_view view() const { return {bytes_.get(), size_}; }

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t capacity_;
    std::size_t size_ = 0;
};

} // namespace gwpp::base
