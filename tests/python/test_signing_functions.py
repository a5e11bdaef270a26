"""The module-level signing functions: Lighter hashing and signing, and the
Aster message signature. Expected values come from the fixtures under
tests/vectors (published vectors and independent implementations)."""
import base64
import inspect
import json
import os

import pytest

from vorn import _native as native

VECTORS = os.path.join(os.path.dirname(__file__), "..", "vectors")
N = 1067993516717146951041484916571792702745057740581727230159139685185762082554198619328292418486241


def rows(name):
    with open(os.path.join(VECTORS, name), encoding="utf-8") as f:
        return [line.split() for line in f if line.strip() and not line.startswith("#")]


def le40(v):
    return v.to_bytes(40, "little")


KEY = le40(0x1234567890ABCDEF1234567890ABCDEF)
NONCE = le40(0x0FEDCBA987654321)


def test_signatures_and_docstrings():
    expected = {
        "lighter_poseidon_hash_bytes": "(values)",
        "lighter_public_key_bytes": "(private_key)",
        "lighter_schnorr_sign": "(message_hash, private_key, nonce)",
        "lighter_sign_transaction": "(values, attributes, payload_json, private_key, nonce)",
        "lighter_auth_token": "(expiry, account_index, api_key_index, private_key, nonce)",
        "aster_sign_message": "(message, private_key)",
    }
    for name, sig in expected.items():
        fn = getattr(native, name)
        # The docstring is the text signature and nothing else.
        assert fn.__text_signature__ == sig
        assert fn.__doc__ is None
        assert str(inspect.signature(fn)) == sig


def test_poseidon_hash_bytes():
    assert native.lighter_poseidon_hash_bytes([]) == bytes(40)
    assert native.lighter_poseidon_hash_bytes([1, 2, 3]).hex() == (
        "eba7ee38133f127ddaa119070a5c51d0c65bb35ab5c4b037df453847037f9081b13ba509cf216e2d")
    assert native.lighter_poseidon_hash_bytes((1, 2, 3)) == native.lighter_poseidon_hash_bytes(values=[1, 2, 3])
    p = 2**64 - 2**32 + 1
    assert native.lighter_poseidon_hash_bytes([p]) == native.lighter_poseidon_hash_bytes([0])
    assert native.lighter_poseidon_hash_bytes([2**64 - 1]) == native.lighter_poseidon_hash_bytes([0xFFFFFFFE])


@pytest.mark.parametrize("bad", [[-1], [2**64], ["1"], [1.0], [None], "abc", b"abc", None, 5])
def test_poseidon_hash_bytes_refuses_bad_values(bad):
    with pytest.raises((TypeError, OverflowError)) as err:
        native.lighter_poseidon_hash_bytes(bad)
    assert "values" in str(err.value)


def test_public_keys_match_the_official_signer():
    pairs = [(bytes.fromhex(r[1]), r[2]) for r in rows("lighter_official_signer.txt") if r[0] == "key"]
    assert len(pairs) == 16
    for priv, pub in pairs:
        assert native.lighter_public_key_bytes(priv).hex() == pub


def test_public_key_errors():
    with pytest.raises(ValueError, match=r"^Lighter API private key must contain exactly 40 bytes\.$"):
        native.lighter_public_key_bytes(bytes(39))
    with pytest.raises(ValueError, match=r"^Lighter API private key must not reduce to zero\.$"):
        native.lighter_public_key_bytes(le40(N))
    assert native.lighter_public_key_bytes(le40(N + 1)) == native.lighter_public_key_bytes(le40(1))
    with pytest.raises(TypeError, match="private_key"):
        native.lighter_public_key_bytes(bytearray(40))


def test_schnorr_sign_matches_the_auth_token_signature():
    # The token signs the Poseidon digest of its message text, packed eight
    # bytes to a little-endian element.
    message = b"10:5:3"
    digest = native.lighter_poseidon_hash_bytes([int.from_bytes(message.ljust(8, b"\0"), "little")])
    sig = native.lighter_schnorr_sign(digest, KEY, NONCE)
    assert len(sig) == 80
    assert int.from_bytes(sig[:40], "little") < N and int.from_bytes(sig[40:], "little") < N
    assert native.lighter_auth_token(10, 5, 3, KEY, NONCE) == "10:5:3:" + sig.hex()


@pytest.mark.parametrize("message_hash,key,nonce,error", [
    (bytes(32), bytes(39), bytes(40), "Lighter API private key must contain exactly 40 bytes."),
    (bytes(32), bytes(40), bytes(40), "Lighter API private key must not reduce to zero."),
    (bytes(32), KEY, bytes(39), "Lighter nonce scalar must contain exactly 40 bytes."),
    (bytes(32), KEY, bytes(40), "Lighter nonce scalar is outside the valid range."),
    (bytes(32), KEY, le40(N), "Lighter nonce scalar is outside the valid range."),
    (bytes(32), KEY, NONCE, "Lighter message hash must contain exactly 40 bytes."),
])
def test_schnorr_sign_errors_in_order(message_hash, key, nonce, error):
    with pytest.raises(ValueError) as err:
        native.lighter_schnorr_sign(message_hash, key, nonce)
    assert str(err.value) == error


def test_schnorr_sign_takes_bytes_only():
    with pytest.raises(TypeError, match="nonce"):
        native.lighter_schnorr_sign(bytes(40), KEY, list(NONCE))


def test_sign_transaction_matches_official_transactions():
    key = None
    txs = 0
    for r in rows("lighter_official_transactions.txt"):
        if r[0] == "key":
            key = bytes.fromhex(r[1])
            continue
        txs += 1
        values = [int(v) for v in r[1].split(",")]
        attrs = [] if r[2] == "-" else [tuple(int(x) for x in kv.split(":")) for kv in r[2].split(",")]
        official = json.loads(r[4])
        unsigned = {k: v for k, v in official.items() if k not in ("Sig", "L2TxAttributes")}
        payload, tx_hash = native.lighter_sign_transaction(
            values, attrs, json.dumps(unsigned, separators=(",", ":")).encode(), key, NONCE)
        assert tx_hash.hex() == r[3]
        ours = json.loads(payload)
        assert len(base64.b64decode(ours["Sig"])) == 80
        ours["Sig"] = official["Sig"]
        assert json.dumps(ours, separators=(",", ":")) == r[4]
    assert txs == 7


def test_sign_transaction_argument_kinds():
    payload, tx_hash = native.lighter_sign_transaction(
        [-1, 2**127 - 1, -(2**127)], [(1, 2)], bytearray(b'{"a":1}'), list(KEY), bytearray(NONCE))
    assert payload.startswith(b'{"a":1,"Sig":"') and payload.endswith(b'","L2TxAttributes":{"1":2}}')
    assert len(tx_hash) == 40
    for kwargs, name in [
        (dict(values=[2**127]), "values"),
        (dict(values=[-(2**127) - 1]), "values"),
        (dict(values=["1"]), "values"),
        (dict(attributes=[[1, 2]]), "attributes"),
        (dict(attributes=[(1, 2, 3)]), "attributes"),
        (dict(attributes=[(1, -2)]), "attributes"),
        (dict(payload_json="{}"), "payload_json"),
        (dict(private_key=None), "private_key"),
        (dict(nonce=[256] * 40), "nonce"),
    ]:
        args = dict(values=[1], attributes=[], payload_json=b"{}", private_key=KEY, nonce=NONCE)
        args.update(kwargs)
        with pytest.raises((TypeError, OverflowError)) as err:
            native.lighter_sign_transaction(**args)
        assert name in str(err.value)


def test_sign_transaction_payload_errors():
    with pytest.raises(ValueError) as err:
        native.lighter_sign_transaction([1], [], b"{nope", KEY, NONCE)
    assert str(err.value).startswith("failed to decode response: ")
    with pytest.raises(ValueError, match=r"^Lighter transaction payload must be a JSON object\.$"):
        native.lighter_sign_transaction([1], [], b"[1]", KEY, NONCE)
    # The key is checked before the nonce, and both before the payload.
    with pytest.raises(ValueError, match=r"^Lighter API private key must contain exactly 40 bytes\.$"):
        native.lighter_sign_transaction([1], [], b"[1]", KEY[:39], b"")
    with pytest.raises(ValueError, match=r"^Lighter nonce scalar must contain exactly 40 bytes\.$"):
        native.lighter_sign_transaction([1], [], b"[1]", KEY, b"")


def test_auth_token_shape_and_errors():
    token = native.lighter_auth_token(2**64 - 1, 0, 255, KEY, NONCE)
    assert token.startswith(f"{2**64 - 1}:0:255:") and len(token.split(":")[3]) == 160
    with pytest.raises(ValueError, match=r"^Lighter API private key must not reduce to zero\.$"):
        native.lighter_auth_token(1, 2, 3, bytes(40), NONCE)
    with pytest.raises(ValueError, match=r"^Lighter nonce scalar is outside the valid range\.$"):
        native.lighter_auth_token(1, 2, 3, KEY, bytes(40))
    for bad in (-1, 2**64):
        with pytest.raises((TypeError, OverflowError), match="expiry"):
            native.lighter_auth_token(bad, 2, 3, KEY, NONCE)
    with pytest.raises(TypeError, match="private_key"):
        native.lighter_auth_token(1, 2, 3, "00" * 40, NONCE)


def test_aster_sign_message_matches_eth_account():
    vectors = rows("aster_sign_message.txt")
    assert len(vectors) == 16
    for key, msg_hex, _digest, signature in vectors:
        message = "" if msg_hex == "-" else bytes.fromhex(msg_hex).decode()
        assert native.aster_sign_message(message, key) == signature
        assert native.aster_sign_message(message=message, private_key="0x" + key.upper()) == signature


@pytest.mark.parametrize("key,error", [
    ("0X" + "11" * 32, "invalid Aster private key: Invalid character at position 1"),
    ("1" * 63, "invalid Aster private key: Odd number of digits"),
    ("11" * 31, "Aster private key must contain 32 bytes, got 31"),
    ("0x", "Aster private key must contain 32 bytes, got 0"),
    ("00" * 32, "secp256k1 private key is outside the valid range."),
    ("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141",
     "secp256k1 private key is outside the valid range."),
])
def test_aster_sign_message_errors(key, error):
    with pytest.raises(ValueError) as err:
        native.aster_sign_message("hello", key)
    assert str(err.value) == error


def test_aster_sign_message_takes_text_only():
    with pytest.raises(TypeError, match="private_key"):
        native.aster_sign_message("hello", b"11" * 32)
    with pytest.raises(TypeError, match="message"):
        native.aster_sign_message(b"hello", "11" * 32)
