// SPDX-License-Identifier: MIT
#include "core/wire.h"

#include "core/bounded_json.h"

#include <array>
#include <cstddef>

namespace thrumlet::server {
namespace {

// Translates between websocket frames and the message structs, in both directions. Text frames are
// JSON, an object in v1 and an array of five in v2. Binary frames start with a kind byte, one size
// byte per text field and an encoding byte, followed by the fields in the same order and then the
// payload, which runs to the end of the frame and so needs no size. Decoders return nothing for a
// malformed frame instead of throwing.
constexpr unsigned char broadcastPushKind = 3;
constexpr unsigned char userBroadcastKind = 4;

bool isRefValue(const nlohmann::json& value) {
    return value.is_null() || value.is_string();
}

// Clients send refs as strings; a number is accepted and echoed back as text.
nlohmann::json normalisedRef(const nlohmann::json& value) {
    // 7 becomes "7". Other kinds, such as 1.5 or true, pass through unchanged and are then refused
    // by isRefValue() in the callers.
    if (value.is_number_integer())
        return value.dump();
    return value;
}

// Topic and event are required and must be strings; a missing payload, ref or join_ref leaves the
// default of Message in place.
std::optional<Message> fromObject(const nlohmann::json& object) {
    const auto topic = object.find("topic");
    const auto event = object.find("event");
    if (topic == object.end() || !topic->is_string() || event == object.end() ||
        !event->is_string())
        return std::nullopt;
    Message message;
    message.topic = topic->get<std::string>();
    message.event = event->get<std::string>();
    if (const auto payload = object.find("payload"); payload != object.end())
        message.payload = *payload;
    if (const auto ref = object.find("ref"); ref != object.end())
        message.ref = normalisedRef(*ref);
    if (const auto joinRef = object.find("join_ref"); joinRef != object.end())
        message.joinRef = normalisedRef(*joinRef);
    if (!isRefValue(message.ref) || !isRefValue(message.joinRef))
        return std::nullopt;
    return message;
}

std::optional<Message> fromArray(const nlohmann::json& array) {
    // The order is join_ref, ref, topic, event, payload, as encodeTextFrame() writes it. All five
    // must be there; refs that are not used are null.
    if (array.size() != 5 || !array[2].is_string() || !array[3].is_string())
        return std::nullopt;
    Message message{normalisedRef(array[0]), normalisedRef(array[1]), array[2].get<std::string>(),
                    array[3].get<std::string>(), array[4]};
    if (!isRefValue(message.ref) || !isRefValue(message.joinRef))
        return std::nullopt;
    return message;
}

// Reads a frame from front to back. offset_ never passes the end of bytes_, so the subtraction in
// text() cannot wrap around. A read that asks for too much returns nothing and leaves offset_
// where it was.
class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}
    std::optional<unsigned char> byte() {
        if (offset_ >= bytes_.size())
            return std::nullopt;
        return static_cast<unsigned char>(bytes_[offset_++]);
    }
    std::optional<std::string> text(std::size_t size) {
        if (bytes_.size() - offset_ < size)
            return std::nullopt;
        std::string out(bytes_.substr(offset_, size));
        offset_ += size;
        return out;
    }
    std::string rest() {
        std::string out(bytes_.substr(offset_));
        offset_ = bytes_.size();
        return out;
    }

private:
    std::string_view bytes_;
    std::size_t offset_ = 0;
};

std::optional<PayloadEncoding> encodingFrom(unsigned char byte) {
    if (byte == 0)
        return PayloadEncoding::binary;
    if (byte == 1)
        return PayloadEncoding::json;
    return std::nullopt;
}

// Sizes travel in one unsigned byte, so 255 is the longest a field can be.
bool fitsSizeByte(const std::string& field) {
    return field.size() <= 255;
}

} // namespace

std::optional<ProtocolVersion> parseProtocolVersion(std::string_view vsn) {
    // A client that names no version is taken to speak 1.0.0.
    if (vsn.empty() || vsn == "1.0.0")
        return ProtocolVersion::v1;
    if (vsn == "2.0.0")
        return ProtocolVersion::v2;
    return std::nullopt;
}

std::optional<Message> decodeTextFrame(std::string_view text, ProtocolVersion version) {
    const auto parsed = parseBoundedJson(text);
    if (!parsed)
        return std::nullopt;
    // The outer JSON type must fit the version agreed on: an array from a v1 client is refused,
    // and so is an object from a v2 one.
    if (version == ProtocolVersion::v1)
        return parsed->is_object() ? fromObject(*parsed) : std::nullopt;
    return parsed->is_array() ? fromArray(*parsed) : std::nullopt;
}

std::string encodeTextFrame(const Message& message, ProtocolVersion version) {
    // Invalid UTF-8 in a string is written as the replacement character; with the default handler
    // dump() would throw.
    constexpr auto replace = nlohmann::json::error_handler_t::replace;
    if (version == ProtocolVersion::v1) {
        // The v1 form has no join_ref, so message.joinRef is not sent.
        const nlohmann::json object{{"topic", message.topic},
                                    {"event", message.event},
                                    {"payload", message.payload},
                                    {"ref", message.ref}};
        return object.dump(-1, ' ', false, replace);
    }
    const nlohmann::json array = nlohmann::json::array(
        {message.joinRef, message.ref, message.topic, message.event, message.payload});
    return array.dump(-1, ' ', false, replace);
}

std::optional<BroadcastPush> decodeBroadcastPush(std::string_view frame) {
    ByteReader reader(frame);
    // An empty frame gives no byte, which compares unequal to the kind and is refused too.
    if (reader.byte() != broadcastPushKind)
        return std::nullopt;
    // Five sizes, for join ref, ref, topic, event and metadata, then the encoding. After the kind
    // byte, 1 1 5 4 0 1 means one byte for each ref, a topic of 5, an event of 4, no metadata and
    // a JSON payload.
    std::array<unsigned char, 6> header{};
    for (auto& field : header) {
        const auto value = reader.byte();
        if (!value)
            return std::nullopt;
        field = *value;
    }
    const auto encoding = encodingFrom(header[5]);
    // The reads are separate statements because each starts where the last one ended. If one
    // fails, a later one may still succeed at the wrong offset, so nothing is used until all have
    // been checked together.
    auto joinRef = reader.text(header[0]);
    auto ref = reader.text(header[1]);
    auto topic = reader.text(header[2]);
    auto userEvent = reader.text(header[3]);
    auto metadata = reader.text(header[4]);
    if (!encoding || !joinRef || !ref || !topic || !userEvent || !metadata)
        return std::nullopt;
    return BroadcastPush{std::move(*joinRef),   std::move(*ref),      std::move(*topic),
                         std::move(*userEvent), std::move(*metadata), *encoding,
                         reader.rest()};
}

std::string encodeBroadcastPush(const BroadcastPush& push) {
    std::string out;
    out.push_back(static_cast<char>(broadcastPushKind));
    for (const std::string* field :
         {&push.joinRef, &push.ref, &push.topic, &push.userEvent, &push.metadata})
        out.push_back(static_cast<char>(field->size()));
    // The cast writes the enum's own number, which must stay in step with the values
    // encodingFrom() accepts.
    out.push_back(static_cast<char>(push.encoding));
    out += push.joinRef + push.ref + push.topic + push.userEvent + push.metadata + push.payload;
    return out;
}

std::optional<std::string> encodeUserBroadcast(const UserBroadcast& broadcast) {
    // Nothing comes back when a field is too long for its size byte; the caller has to handle that
    // case. The payload has no such limit.
    if (!fitsSizeByte(broadcast.topic) || !fitsSizeByte(broadcast.userEvent) ||
        !fitsSizeByte(broadcast.metadata))
        return std::nullopt;
    std::string out;
    // The 5 is the kind, three sizes and the encoding.
    out.reserve(5 + broadcast.topic.size() + broadcast.userEvent.size() +
                broadcast.metadata.size() + broadcast.payload.size());
    out.push_back(static_cast<char>(userBroadcastKind));
    out.push_back(static_cast<char>(broadcast.topic.size()));
    out.push_back(static_cast<char>(broadcast.userEvent.size()));
    out.push_back(static_cast<char>(broadcast.metadata.size()));
    out.push_back(static_cast<char>(broadcast.encoding));
    out += broadcast.topic + broadcast.userEvent + broadcast.metadata + broadcast.payload;
    return out;
}

// The reverse of encodeUserBroadcast(). This kind carries no refs, so its header has three sizes
// where a push has five.
std::optional<UserBroadcast> decodeUserBroadcast(std::string_view frame) {
    ByteReader reader(frame);
    if (reader.byte() != userBroadcastKind)
        return std::nullopt;
    const auto topicSize = reader.byte();
    const auto eventSize = reader.byte();
    const auto metadataSize = reader.byte();
    const auto encodingByte = reader.byte();
    if (!topicSize || !eventSize || !metadataSize || !encodingByte)
        return std::nullopt;
    const auto encoding = encodingFrom(*encodingByte);
    auto topic = reader.text(*topicSize);
    auto userEvent = reader.text(*eventSize);
    auto metadata = reader.text(*metadataSize);
    if (!encoding || !topic || !userEvent || !metadata)
        return std::nullopt;
    // Whatever follows the metadata is payload, so a frame that ends there is valid and has an
    // empty one.
    return UserBroadcast{std::move(*topic), std::move(*userEvent), std::move(*metadata), *encoding,
                         reader.rest()};
}

} // namespace thrumlet::server
