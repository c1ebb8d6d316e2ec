/*
 * Reads minisign public keys and signature files, and checks a downloaded file against them with
 * OpenSSL's Ed25519. Both parsers accept the file text or its base64 (through file_text), then cut
 * the decoded line at fixed offsets: 2 algorithm bytes, an 8-byte key id, then the key or the
 * signature. verify_file first compares key ids, then verifies the file (or its hash), then the
 * global signature.
 */
#include "updater/minisign.h"

#include <openssl/evp.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace veltrane::updater {
namespace {

std::string trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Splits on '\n', drops one trailing '\r' per line and keeps empty lines, so indexes match the
// file: "a\nb\n" gives "a", "b" and a final "".
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::string::size_type start = 0;
    while (start <= text.size()) {
        auto nl = text.find('\n', start);
        std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return out;
}

// The file text of a key or signature, whether given as text or base64 of the text.
std::string file_text(const std::string& input) {
    std::string t = trim(input);
    // Text that already starts with the comment line is taken as it is; otherwise the trimmed text
    // must decode as base64 to such a text. Anything else gives empty, which callers read as not a
    // file.
    if (t.rfind("untrusted comment:", 0) == 0) return t;
    if (auto decoded = base64_decode(t); decoded && decoded->rfind("untrusted comment:", 0) == 0) return *decoded;
    return {};
}

void set_error(std::string* error, const char* text) {
    if (error) *error = text;
}

struct CtxDeleter {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct KeyDeleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

bool ed25519_verify(const PublicKey& key, const uint8_t* sig, const uint8_t* msg, size_t len) {
    std::unique_ptr<EVP_PKEY, KeyDeleter> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()));
    std::unique_ptr<EVP_MD_CTX, CtxDeleter> ctx(EVP_MD_CTX_new());
    if (!pkey || !ctx) return false;
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    // Only 64 bytes at sig are read, the Ed25519 signature size.
    return EVP_DigestVerify(ctx.get(), sig, 64, msg, len) == 1;
}

}  // namespace

std::optional<std::string> base64_decode(const std::string& text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string s = text;
    while (!s.empty() && s.back() == '=') s.pop_back();
    // At most two '=' may be dropped, and 4n+1 characters are refused because the last one would
    // hold only 6 bits.
    if (text.size() - s.size() > 2 || s.size() % 4 == 1) return std::nullopt;
    std::string out;
    out.reserve(s.size() * 3 / 4);
    uint32_t acc = 0;
    int bits = 0;
    for (char c : s) {
        auto at = alphabet.find(c);
        if (at == std::string::npos) return std::nullopt;
        // Each character adds 6 bits, and a byte is emitted whenever 8 are held: "TWE" (19, 22, 4)
        // emits 'M' at 12 bits, keeping 4, then 'a' at 10 bits, and the 2 left over are dropped.
        acc = (acc << 6) | static_cast<uint32_t>(at);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    return out;
}

std::optional<PublicKey> parse_public_key(const std::string& input, std::string* error) {
    std::string key_line;
    // In a key file the key line is the second line, after the untrusted comment; any other input
    // is taken as the bare key line.
    if (std::string text = file_text(input); !text.empty()) {
        auto lines = lines_of(text);
        if (lines.size() < 2) {
            set_error(error, "the public key file has no key line");
            return std::nullopt;
        }
        key_line = trim(lines[1]);
    } else {
        key_line = trim(input);
    }
    auto raw = base64_decode(key_line);
    // 42 bytes: "Ed", the key id at offset 2 and the 32-byte key at offset 10.
    if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0) {
        set_error(error, "the public key is not a minisign Ed25519 key");
        return std::nullopt;
    }
    PublicKey key;
    std::memcpy(key.key_id.data(), raw->data() + 2, 8);
    std::memcpy(key.key.data(), raw->data() + 10, 32);
    return key;
}

std::optional<Signature> parse_signature(const std::string& input, std::string* error) {
    std::string text = file_text(input);
    if (text.empty()) {
        set_error(error, "the signature is not a minisign signature file");
        return std::nullopt;
    }
    auto lines = lines_of(text);
    if (lines.size() < 4 || lines[2].rfind("trusted comment: ", 0) != 0) {
        set_error(error, "the signature file is incomplete");
        return std::nullopt;
    }
    auto sig = base64_decode(trim(lines[1]));
    auto global = base64_decode(trim(lines[3]));
    // 74 bytes: 2 algorithm bytes, the key id at offset 2 and the 64-byte signature at offset 10.
    if (!sig || sig->size() != 74 || !global || global->size() != 64) {
        set_error(error, "the signature file is malformed");
        return std::nullopt;
    }
    Signature out;
    if (sig->compare(0, 2, "ED") == 0) {
        out.prehashed = true;
    } else if (sig->compare(0, 2, "Ed") != 0) {
        set_error(error, "the signature uses an unsupported algorithm");
        return std::nullopt;
    }
    std::memcpy(out.key_id.data(), sig->data() + 2, 8);
    std::memcpy(out.signature.data(), sig->data() + 10, 64);
    out.trusted_comment = lines[2].substr(std::strlen("trusted comment: "));
    std::memcpy(out.global_signature.data(), global->data(), 64);
    return out;
}

std::string verify_file(const std::string& path, const PublicKey& key, const Signature& sig) {
    // Checked first, so a signature by another key fails with a plain reason before the file is
    // read.
    if (sig.key_id != key.key_id) return "the update was signed with a different key";

    std::ifstream in(path, std::ios::binary);
    if (!in) return "the downloaded update cannot be read";
    std::vector<uint8_t> message;
    if (sig.prehashed) {
        std::unique_ptr<EVP_MD_CTX, CtxDeleter> ctx(EVP_MD_CTX_new());
        if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_blake2b512(), nullptr) != 1) return "hashing is unavailable";
        std::vector<char> buf(1 << 16);
        // The last short read still counts through gcount, and the file never has to fit in
        // memory.
        while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0)
            EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<size_t>(in.gcount()));
        message.resize(64);
        unsigned int len = 0;
        EVP_DigestFinal_ex(ctx.get(), message.data(), &len);
        message.resize(len);
    } else {
        message.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (in.bad()) return "the downloaded update cannot be read";
    if (!ed25519_verify(key, sig.signature.data(), message.data(), message.size()))
        return "the update's signature does not match it";

    // The signature bytes followed by the comment text, so a changed comment fails even when the
    // file's signature holds.
    std::vector<uint8_t> signed_comment(sig.signature.begin(), sig.signature.end());
    signed_comment.insert(signed_comment.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
    if (!ed25519_verify(key, sig.global_signature.data(), signed_comment.data(), signed_comment.size()))
        return "the update's trusted comment does not match its signature";
    return {};
}

}  // namespace veltrane::updater
