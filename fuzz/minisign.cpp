// minisign public keys and signatures, and the check of a file against them.
// Input: three fields split at NUL bytes: the public key (base64 of the key file, its text or
// the bare key line), the signature (base64 of the .minisig file or its text), the file's bytes.
// Limits: 64 KiB input, 5 s per input, 2 GiB.
// OpenSSL is Debian's and uninstrumented: Ed25519 and BLAKE2b run unseen by the sanitizers;
// what is checked is our decoding and the buffers we hand to OpenSSL.
#include <cstring>

#include "fuzz_input.h"
#include "updater/minisign.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veltrane::updater;
  static fuzz::MemoryFile file;
  const std::vector<std::string> parts = fuzz::fields(fuzz::as_text(data, size), 3);
  std::string key_error, sig_error;
  const std::optional<PublicKey> key = parse_public_key(parts[0], &key_error);
  FUZZ_CHECK(key.has_value() == key_error.empty());
  const std::optional<Signature> sig = parse_signature(parts.size() > 1 ? parts[1] : "", &sig_error);
  FUZZ_CHECK(sig.has_value() == sig_error.empty());
  if (auto raw = base64_decode(parts[0])) FUZZ_CHECK(raw->size() <= parts[0].size());
  if (!key || !sig) return 0;
  const std::string verdict = verify_file(file.write(parts.size() > 2 ? parts[2] : ""), *key, *sig);
  // A signature that passes must carry the key's id.
  if (verdict.empty()) FUZZ_CHECK(std::memcmp(sig->key_id.data(), key->key_id.data(), 8) == 0);
  return 0;
}
