"""Starknet's published definitions in plain Python, for the simulated
Extended exchange to check order signatures the exchange's way, independent
of the library under test:

  - the Stark field p = 2^251 + 17 * 2^192 + 1;
  - Poseidon: the Hades permutation of width 3 (8 full and 83 partial rounds,
    x^3, the MDS matrix [[3,1,1],[1,-1,1],[1,1,-2]]) whose round constants
    are sha256("Hades" + index) mod p, in a sponge of rate 2 and capacity 1;
  - the Stark curve y^2 = x^3 + x + beta with its published generator, and
    ECDSA verification with a public key given as its x coordinate;
  - SNIP-12 (revision 1) short strings and Extended's settlement order hash.

Slow but simple: affine points, Python integers.
"""

from __future__ import annotations

import hashlib

P = 2**251 + 17 * 2**192 + 1
N = 0x800000000000010FFFFFFFFFFFFFFFFB781126DCAE7B2321E66A241ADC64D2F
ALPHA = 1
BETA = 0x6F21413EFBE40DE150E596D72F7A8C5609AD26C15C915C1F4CDFCB99CEE9E89
G = (0x1EF15C18599971B7BECED415A40F0C7DEACFD9B0D1819E03D723D8BC943CFCA,
     0x5668060AA49730B7BE4801DF46EC62DE53ECD11ABE43A32873000C36E8DC1F)

_FULL, _PARTIAL = 8, 83
_ARK = [[int(hashlib.sha256(f"Hades{3 * i + j}".encode()).hexdigest(), 16) % P for j in range(3)]
        for i in range(_FULL + _PARTIAL)]


def hades(state: list[int]) -> list[int]:
    s = list(state)
    for rnd in range(_FULL + _PARTIAL):
        s = [(v + k) % P for v, k in zip(s, _ARK[rnd])]
        if rnd < _FULL // 2 or rnd >= _FULL // 2 + _PARTIAL:
            s = [pow(v, 3, P) for v in s]
        else:
            s[2] = pow(s[2], 3, P)
        s = [(3 * s[0] + s[1] + s[2]) % P, (s[0] - s[1] + s[2]) % P, (s[0] + s[1] - 2 * s[2]) % P]
    return s


def poseidon_many(values: list[int]) -> int:
    padded = list(values) + [1]
    if len(padded) % 2:
        padded.append(0)
    state = [0, 0, 0]
    for i in range(0, len(padded), 2):
        state = hades([(state[0] + padded[i]) % P, (state[1] + padded[i + 1]) % P, state[2]])
    return state[0]


def short_string(text: str) -> int:
    raw = text.encode("ascii")
    assert len(raw) <= 31
    return int.from_bytes(raw, "big")


# --- the curve -----------------------------------------------------------------

def _add(a, b):
    if a is None:
        return b
    if b is None:
        return a
    if a[0] == b[0]:
        if (a[1] + b[1]) % P == 0:
            return None
        m = (3 * a[0] * a[0] + ALPHA) * pow(2 * a[1], -1, P) % P
    else:
        m = (b[1] - a[1]) * pow(b[0] - a[0], -1, P) % P
    x = (m * m - a[0] - b[0]) % P
    return (x, (m * (a[0] - x) - a[1]) % P)


def _mul(k: int, point):
    out = None
    while k:
        if k & 1:
            out = _add(out, point)
        point = _add(point, point)
        k >>= 1
    return out


def _sqrt(a: int) -> int | None:
    """Tonelli-Shanks modulo P, or None for a non-residue."""
    a %= P
    if a == 0:
        return 0
    if pow(a, (P - 1) // 2, P) != 1:
        return None
    q, s = P - 1, 0
    while q % 2 == 0:
        q //= 2
        s += 1
    z = 3
    while pow(z, (P - 1) // 2, P) != P - 1:
        z += 1
    m, c, t, r = s, pow(z, q, P), pow(a, q, P), pow(a, (q + 1) // 2, P)
    while t != 1:
        i, t2 = 0, t
        while t2 != 1:
            t2 = t2 * t2 % P
            i += 1
        b = pow(c, 1 << (m - i - 1), P)
        m, c, t, r = i, b * b % P, t * b * b % P, r * b % P
    return r


def public_key(private_key: int) -> int:
    return _mul(private_key, G)[0]


def verify(public_x: int, msg_hash: int, r: int, s: int) -> bool:
    """Starkware's ECDSA check; the public key names a point up to its sign."""
    if not (1 <= r < 2**251 and 1 <= s < N and 0 <= msg_hash < 2**251):
        return False
    w = pow(s, -1, N)
    if not 1 <= w < 2**251:
        return False
    y = _sqrt(pow(public_x, 3, P) + ALPHA * public_x + BETA)
    if y is None:
        return False
    zg = _mul(msg_hash, G)
    for q in ((public_x, y), (public_x, P - y)):
        point = _mul(w, _add(zg, _mul(r, q)))
        if point is not None and point[0] == r:
            return True
    return False


# --- Extended's order -------------------------------------------------------------

# The type hashes (starknet_keccak of the type texts) of SNIP-12 revision 1's
# domain and of Extended's settlement order.
DOMAIN_SELECTOR = 0x1FF2F602E42168014D405A94F75E8A93D640751D71D16311266E140D8B0A210
ORDER_SELECTOR = 0x36DA8D51815527CABFAA9C982F564C80FA7429616739306036F1F9B608DD112


def order_message_hash(*, position_id: int, base_asset_id: int, base_amount: int, quote_asset_id: int,
                       quote_amount: int, fee_asset_id: int, fee_amount: int, expiration: int, salt: int,
                       public_key: int, chain_id: str) -> int:
    order = poseidon_many([ORDER_SELECTOR, position_id, base_asset_id, base_amount % P, quote_asset_id,
                           quote_amount % P, fee_asset_id, fee_amount, expiration, salt])
    domain = poseidon_many([DOMAIN_SELECTOR, short_string("Perpetuals"), short_string("v0"), short_string(chain_id), 1])
    return poseidon_many([short_string("StarkNet Message"), domain, public_key, order])
