"""Writes ../stark_poseidon.txt, ../stark_ecdsa.txt and ../stark_typed_data.txt
from independent Starknet implementations, run only as oracles in a throwaway
venv outside the project:

    python3.12 -m venv /tmp/stark-oracle
    /tmp/stark-oracle/bin/pip install cairo-lang==0.14.0.1 fast-stark-crypto==0.5.0 starknet-py==0.30.0
    /tmp/stark-oracle/bin/python make_stark_vectors.py

Poseidon: Starkware's reference code in cairo-lang (pure Python), every value
checked against poseidon-py (Starkware's C implementation, a dependency of
starknet-py). Signatures: cairo-lang's starkware.crypto.signature (private to
public key, RFC 6979 nonce, sign), every key and signature checked against
fast-stark-crypto (the Rust starknet-crypto signer that Extended's own SDK
uses), and verified by both. Typed data: starknet_keccak and short strings
from cairo-lang, a SNIP-12 revision 1 message hash from starknet-py's
TypedData, and Extended order message hashes from fast-stark-crypto.
"""
import hashlib
import os
import random

from ecdsa.rfc6979 import generate_k

from fast_stark_crypto import get_order_msg_hash, get_public_key as fsc_public_key, sign as fsc_sign, verify as fsc_verify
from poseidon_py import poseidon_hash as c_poseidon
from starknet_py.utils.typed_data import TypedData
from starkware.cairo.common.poseidon_hash import poseidon_hash, poseidon_hash_many, poseidon_perm
from starkware.crypto.signature.signature import EC_ORDER, FIELD_PRIME, generate_k_rfc6979, private_to_stark_key, sign, verify
from starkware.starknet.public.abi import starknet_keccak

HERE = os.path.dirname(os.path.abspath(__file__))
P = FIELD_PRIME
N = EC_ORDER
rng = random.Random(20240611)


def h(v):
    return hex(v)


def short(text):
    return int.from_bytes(text.encode("ascii"), "big")


# --- Poseidon -------------------------------------------------------------
lines = ["# Starknet Poseidon vectors, by tools/make_stark_vectors.py: cairo-lang 0.14.0.1 (Starkware's reference",
         "# Python), each value checked against poseidon-py 0.2.0 (Starkware's C implementation). Rows:",
         "#   perm a b c -> x y z      the Hades permutation of (a, b, c)",
         "#   hash x y -> h            poseidon_hash(x, y)",
         "#   many n v1 .. vn -> h     poseidon_hash_many of the n values"]
perm_inputs = [(0, 0, 0), (1, 2, 3), (P - 1, P - 2, P - 3)] + [tuple(rng.randrange(P) for _ in range(3)) for _ in range(2)]
for a, b, c in perm_inputs:
    out = poseidon_perm(a, b, c)
    assert out == c_poseidon.poseidon_perm(a, b, c)
    lines.append("perm %s %s %s -> %s" % (h(a), h(b), h(c), " ".join(h(v) for v in out)))
hash_inputs = [(0, 0), (1, 2), (P - 1, 1), (2**250, 3)] + [(rng.randrange(P), rng.randrange(P)) for _ in range(3)]
for x, y in hash_inputs:
    v = poseidon_hash(x, y)
    assert v == c_poseidon.poseidon_hash(x, y)
    lines.append("hash %s %s -> %s" % (h(x), h(y), h(v)))
for n in list(range(0, 14)) + [25]:
    values = [rng.randrange(P) for _ in range(n)]
    if n >= 2:
        values[1] = P - 1
    v = poseidon_hash_many(values)
    assert v == c_poseidon.poseidon_hash_many(values)
    lines.append("many %d %s-> %s" % (n, "".join(h(x) + " " for x in values), h(v)))
open(os.path.join(HERE, "..", "stark_poseidon.txt"), "w").write("\n".join(lines) + "\n")

# --- ECDSA ----------------------------------------------------------------
lines = ["# Stark curve ECDSA vectors, by tools/make_stark_vectors.py: public key, RFC 6979 nonce and signature",
         "# from cairo-lang 0.14.0.1 (starkware.crypto.signature), each public key and (r, s) checked against",
         "# fast-stark-crypto 0.5.0 (get_public_key, sign) and verified by both. For the zero hash, which",
         "# cairo-lang neither signs nor verifies, (r, s) is fast-stark-crypto's (which verifies it) and k",
         "# python-ecdsa's RFC 6979 over 32 zero bytes. Rows:",
         "#   sig private public hash k r s      (k: the nonce without seed)",
         "#   nonce private hash seed k          (the RFC 6979 nonce with that seed)"]
keys = [1, 2, 3, 0xFF, N - 1, N - 2, 2**251 - 1, 2**251 + 2**192] + [rng.randrange(1, N) for _ in range(5)]
hashes = [0, 1, 2**251 - 1, 2**248 - 1, 2**248, 2**249 + 5, 2**250 + 3, 0x1234] + [rng.randrange(2**251) for _ in range(5)]
for i, d in enumerate(keys):
    for z in ([hashes[i % len(hashes)], hashes[(i * 5 + 3) % len(hashes)]]):
        pub = private_to_stark_key(d)
        assert pub == fsc_public_key(d)
        if z == 0:
            # cairo-lang cannot sign a zero hash (it passes ecdsa no bytes at all); the Rust signer
            # passes 32 zero bytes, and so does this nonce.
            k = generate_k(N, d, hashlib.sha256, bytes(32))
            r, s = fsc_sign(d, z)
        else:
            k = generate_k_rfc6979(z, d)
            r, s = sign(z, d)
            assert (r, s) == fsc_sign(d, z)
        assert fsc_verify(pub, z, r, s) and (z == 0 or verify(z, r, s, pub))  # cairo-lang verifies no zero hash
        lines.append("sig %s %s %s %s %s %s" % (h(d), h(pub), h(z), h(k), h(r), h(s)))
for d, z, seed in [(keys[8], hashes[9], 1), (keys[8], hashes[9], 2), (keys[9], 1, 255), (keys[9], 2**251 - 1, 256), (1, 1, 2**64)]:
    lines.append("nonce %s %s %s %s" % (h(d), h(z), h(seed), h(generate_k_rfc6979(z, d, seed))))
open(os.path.join(HERE, "..", "stark_ecdsa.txt"), "w").write("\n".join(lines) + "\n")

# --- Typed data -----------------------------------------------------------
lines = ["# SNIP-12 (revision 1) vectors, by tools/make_stark_vectors.py. Rows:",
         "#   keccak TEXT -> v        starknet_keccak of the text (cairo-lang 0.14.0.1)",
         "#   short TEXT -> v         the short-string felt (big-endian ASCII)",
         "#   typed name version chain revision account n -> v",
         "#                           starknet-py 0.30.0 TypedData(revision 1) message_hash for the struct",
         "#                           \"Example\"(\"n\":\"felt\") with value n, signed by account (domain texts that",
         "#                           are not numbers: starknet-py reads a numeric text as the number it spells)",
         "#   order name version chain revision position base_id base_amount quote_id quote_amount",
         "#         fee_id fee_amount expiration salt public_key -> v",
         "#                           fast-stark-crypto 0.5.0 get_order_msg_hash (Extended's settlement order)"]
domain_type = '"StarknetDomain"("name":"shortstring","version":"shortstring","chainId":"shortstring","revision":"shortstring")'
order_type = ('"Order"("position_id":"felt","base_asset_id":"AssetId","base_amount":"i64","quote_asset_id":"AssetId",'
              '"quote_amount":"i64","fee_asset_id":"AssetId","fee_amount":"u64","expiration":"Timestamp","salt":"felt")'
              '"PositionId"("value":"u32")"AssetId"("value":"felt")"Timestamp"("seconds":"u64")')
for text in [domain_type, order_type, '"Example"("n":"felt")', "transfer", ""]:
    assert " " not in text
    lines.append("keccak %s -> %s" % (text or "-", h(starknet_keccak(text.encode()))))
for text in ["StarkNet Message", "Perpetuals", "v0", "SN_MAIN", "SN_SEPOLIA", "a" * 31]:
    lines.append("short %s -> %s" % (text, h(short(text))))
for name, version, chain, account, n in [("Example", "v1", "SN_MAIN", 0x123, 7), ("Perpetuals", "v0", "SN_SEPOLIA", 2**250 + 1, P - 1)]:
    td = TypedData.from_dict({
        "types": {
            "StarknetDomain": [{"name": "name", "type": "shortstring"}, {"name": "version", "type": "shortstring"},
                               {"name": "chainId", "type": "shortstring"}, {"name": "revision", "type": "shortstring"}],
            "Example": [{"name": "n", "type": "felt"}],
        },
        "primaryType": "Example",
        "domain": {"name": name, "version": version, "chainId": chain, "revision": "1"},
        "message": {"n": str(n)},
    })
    lines.append("typed %s %s %s 1 %s %s -> %s" % (name, version, chain, h(account), h(n), h(td.message_hash(account))))
orders = [
    ("Perpetuals", "v0", "SN_MAIN", 100, 0x4254432d3600000000000000000000, 1000, 0x1, -43445117, 0x1, 21723, 1706836137, 1473459052,
     0x61c5e7e8339b7d56f197f54ea91b776776690e3232313de0f2ecbd0ef76f466),
    ("Perpetuals", "v0", "SN_SEPOLIA", 7, 0x4554482d3600000000000000000000, -25, 0x2, 33, 0x2, 0, 1, 2**31 - 1,
     private_to_stark_key(keys[10])),
    ("Perpetuals", "v0", "SN_MAIN", 2**32 - 1, 0x123, -(2**63), 0x456, 2**63 - 1, 0x456, 2**64 - 1, 2**64 - 1, 2**64 - 1,
     private_to_stark_key(keys[11])),
]
for (name, version, chain, pos, base, base_amount, quote, quote_amount, fee_id, fee, exp, salt, pub) in orders:
    v = get_order_msg_hash(pos, base, base_amount, quote, quote_amount, fee_id, fee, exp, salt, pub, name, version, chain, "1")
    lines.append("order %s %s %s 1 %d %s %d %s %d %s %d %d %d %s -> %s" % (
        name, version, chain, pos, h(base), base_amount, h(quote), quote_amount, h(fee_id), fee, exp, salt, h(pub), h(v)))
open(os.path.join(HERE, "..", "stark_typed_data.txt"), "w").write("\n".join(lines) + "\n")
print("ok")
