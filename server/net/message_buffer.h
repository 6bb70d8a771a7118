// SPDX-License-Identifier: MIT
#pragma once
// The buffer a websocket message is read into. Beast reserves room in it as soon as the read
// starts, long before the next frame arrives, and an idle socket spends its whole life waiting
// there. While empty it offers only a little room, so a waiting socket holds 128 bytes rather
// than Beast's 1.5 KiB; a longer message grows it as it arrives.
#include "net/beast.h"

namespace thrumlet::server {

class MessageBuffer {
public:
    using const_buffers_type = beast::flat_buffer::const_buffers_type;
    using mutable_buffers_type = beast::flat_buffer::mutable_buffers_type;
    static constexpr std::size_t roomWhileEmpty = 128;

    std::size_t size() const { return buffer_.size(); }
    std::size_t max_size() const {
        return buffer_.size() == 0 ? roomWhileEmpty : buffer_.max_size();
    }
    std::size_t capacity() const { return buffer_.capacity(); }
    const_buffers_type data() const { return buffer_.data(); }
    mutable_buffers_type prepare(std::size_t bytes) { return buffer_.prepare(bytes); }
    void commit(std::size_t bytes) { buffer_.commit(bytes); }
    void consume(std::size_t bytes) { buffer_.consume(bytes); }

    std::string_view text() const {
        const auto bytes = buffer_.cdata();
        return {static_cast<const char*>(bytes.data()), bytes.size()};
    }
    // Drops the message and gives its memory back.
    void release() {
        buffer_.consume(buffer_.size());
        buffer_.shrink_to_fit();
    }

private:
    beast::flat_buffer buffer_;
};

} // namespace thrumlet::server
