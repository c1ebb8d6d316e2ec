#pragma once
// Verification of minisign signatures (Ed25519 over the file, or over its BLAKE2b-512 hash for
// prehashed signatures), with the key-id check and the signature over the trusted comment.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace veltrane::updater {

struct PublicKey {
    std::array<uint8_t, 8> key_id{};
    std::array<uint8_t, 32> key{};
};

struct Signature {
    bool prehashed = false;  // "ED": signs BLAKE2b-512 of the file; "Ed": signs the file itself
    std::array<uint8_t, 8> key_id{};
    std::array<uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<uint8_t, 64> global_signature{};  // over signature || trusted comment
};

// Accepts the base64 encoding of a public key file (the form the configuration holds),
// the file's text, or its bare key line.
std::optional<PublicKey> parse_public_key(const std::string& text, std::string* error = nullptr);

// Accepts the base64 encoding of a .minisig file (the form release manifests carry) or its text.
std::optional<Signature> parse_signature(const std::string& text, std::string* error = nullptr);

// Empty when the file at `path` carries a valid signature by `key`; else why not.
std::string verify_file(const std::string& path, const PublicKey& key, const Signature& sig);

// Strict base64 (standard alphabet, padding optional, no white space inside).
std::optional<std::string> base64_decode(const std::string& text);

}  // namespace veltrane::updater
