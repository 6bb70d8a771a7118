// SPDX-License-Identifier: MIT
#pragma once
// The Lua scripts that keep each change of the Redis data and its announcement atomic, so
// that a node that reads a topic's entries and then replays what it heard meanwhile ends
// with the same entries as everyone else.
namespace thrumlet::server::redis_scripts {

// KEYS: topic hash, node's topic set. ARGV: field, entry, topic, channel, message.
constexpr const char* setEntry = R"lua(
redis.call('HSET', KEYS[1], ARGV[1], ARGV[2])
redis.call('SADD', KEYS[2], ARGV[3])
redis.call('PUBLISH', ARGV[4], ARGV[5])
)lua";

// KEYS: topic hash. ARGV: field, channel, message.
constexpr const char* eraseEntry = R"lua(
redis.call('HDEL', KEYS[1], ARGV[1])
redis.call('PUBLISH', ARGV[2], ARGV[3])
)lua";

// All of one node's entries in a topic at once. KEYS: topic hash, node's topic set.
// ARGV: "NODE|", topic, channel, message, then field and entry pairs.
constexpr const char* replaceNode = R"lua(
for _, field in ipairs(redis.call('HKEYS', KEYS[1])) do
  if string.sub(field, 1, #ARGV[1]) == ARGV[1] then redis.call('HDEL', KEYS[1], field) end
end
for i = 5, #ARGV, 2 do redis.call('HSET', KEYS[1], ARGV[i], ARGV[i + 1]) end
if #ARGV >= 5 then redis.call('SADD', KEYS[2], ARGV[2]) else redis.call('SREM', KEYS[2], ARGV[2]) end
redis.call('PUBLISH', ARGV[3], ARGV[4])
)lua";

// KEYS: node key, node set. ARGV: lease in ms, node. Returns 1 if the lease was still held.
constexpr const char* renewLease = R"lua(
local held = redis.call('EXISTS', KEYS[1])
redis.call('SET', KEYS[1], '1', 'PX', ARGV[1])
redis.call('SADD', KEYS[2], ARGV[2])
return held
)lua";

// Removes every node whose lease ran out, with its entries, and announces each topic it
// leaves. KEYS: node set. ARGV: key prefix, channel prefix. Returns how many went.
constexpr const char* sweepNodes = R"lua(
local swept = 0
for _, node in ipairs(redis.call('SMEMBERS', KEYS[1])) do
  if redis.call('EXISTS', ARGV[1] .. 'node:' .. node) == 0 then
    local topics = ARGV[1] .. 'node:' .. node .. ':topics'
    local prefix = node .. '|'
    for _, topic in ipairs(redis.call('SMEMBERS', topics)) do
      local hash = ARGV[1] .. 'presence:' .. topic
      for _, field in ipairs(redis.call('HKEYS', hash)) do
        if string.sub(field, 1, #prefix) == prefix then redis.call('HDEL', hash, field) end
      end
      redis.call('PUBLISH', ARGV[2] .. topic, cmsgpack.pack({k = 'g', n = node}))
    end
    redis.call('DEL', topics)
    redis.call('SREM', KEYS[1], node)
    swept = swept + 1
  end
end
return swept
)lua";

// The entries of live nodes, as field and entry pairs. KEYS: topic hash. ARGV: key prefix.
constexpr const char* liveEntries = R"lua(
local all = redis.call('HGETALL', KEYS[1])
local out = {}
local alive = {}
for i = 1, #all, 2 do
  local node = string.match(all[i], '^(.*)|%d+$')
  if node then
    if alive[node] == nil then
      alive[node] = redis.call('EXISTS', ARGV[1] .. 'node:' .. node) == 1
    end
    if alive[node] then
      out[#out + 1] = all[i]
      out[#out + 1] = all[i + 1]
    end
  end
end
return out
)lua";

} // namespace thrumlet::server::redis_scripts
