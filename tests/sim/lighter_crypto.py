"""What the simulated Lighter exchange needs to check signatures its own way,
written from the published description of the format (the Goldilocks field
and its quintic extension, the Poseidon2 permutation with its published
constants, the ecGFp5 curve, Schnorr signatures over it) and nothing of the
library under test: transaction hashes rebuilt from a signed tx_info, auth
token and transaction signature checks against the account's key.
"""

from __future__ import annotations

import json

P = 0xFFFFFFFF00000001
N = 1067993516717146951041484916571792702745057740581727230159139685185762082554198619328292418486241

RC_E = [[int(x, 16) for x in row.split()] for row in [
    "d70193d17ab3b7d6 a2c3662a78a9162b 7a9fda827556ad44 e8d5501818c99643 4c7a8fced4d5fd38 55ab38985c0c513d "
    "28a17bd016210b0b 8f8277679ec32fa8 768b3c3d68a460e9 872a022eb559d941 d1316dd4b3b97973 a7b608e578321000",
    "3fa02c87b0bee026 7a38f0022e13c31e 00c054f3c5e8d20d 439f50f4bca7242f 4d0938aa57cd517f b2e03ac5fb6b9a7d "
    "e29d1f4237bedca8 05b7c844bc99b848 91cc0b73f34e17ed 876e4427694bd755 67002ae0725c612d 05351f20e0b6315f",
    "2e3b9ef5457eb60b d9ac17618c3783dd 0807528ad8874bcf c78d546a455d2a0e f8b930c81e2481f0 712707d8dff3b041 "
    "dcb8c0aa0b9d34c3 9baddbdf2ee3a468 2dd16d50c5176c78 89eac5cfbc075cd3 2a741dea181587f3 1a4d6aa85a113d84",
    "4d736286a2387e34 8bad5dfc4fcb3ee3 84fbd03adb77c56a 8d5cdd1a23ec53a2 036f08f08fff28ec b717a3f4dbdfb443 "
    "58a074b5509d645c f92bf834e4b87718 1541c3a0baa5ac4b 22149e6783e67692 9be8b5d9e112476f 41e0969f62babb76",
    "bc585ad3b9443dbb f28dd3206975cbb1 dd8815e53ca045e0 de82c416b9e701ba c5cb875233afa025 7212697cd897ffa9 "
    "67844790aa63cfd7 dc0b9cfa97fe65c3 e8fe091869a82070 62902bb2e413c6d1 29f9f5001fb84f57 be1014796ef5f8be",
    "71feb53e9bdba19c 251054f592ebb71c e1a57643a4bb284b a4ba6f87a45b739b 2c1fcade0b958c49 bbb424cda9a3e360 "
    "2ca647354c5f3f54 c9277b64d152e084 dbc9ac97445eff17 6f6cdf3198969f70 1de29d14fa76d8f1 73337458a8cc1d19",
    "b87e775e2fb3ab23 f166a1c7a565c80b b24be06f426c747f c281e8c49482ce00 51974c3b3b726c2d 87444cf8caf7d619 "
    "7c362f827a580ced 9567af14667647a0 cbf0473cbec54e37 e3209dedeff4f620 d43ad94e45a4c4ee 976981ee73f41768",
    "ef707a224e207258 2fc779e10e6362ee 29b5ee60ad8c891f 96b37b39d8bfd667 877df68a8b22e733 5c41746f562c8d9f "
    "0c9d76751052b71a fb3465341bf1c087 a0d14dc614d15eb1 dc27d17136906fa6 482e163b05ec397f 0273a462992366ef",
]]
RC_I = [int(x, 16) for x in (
    "a571418d95897b60 8f32676574fcf6d3 731102d4e3fb1bbe 0330f08328a82d2b 7f0449b6557f785d 62f06210658dcbcb "
    "d5a98af9f89c458b 77ec69083a346385 ef7ca48bbc27f890 53e9652f61eac532 a71c634abff4f0cc b16f5f0d7e28ea29 "
    "c9dde31d0a003ab2 2ddadf9775902533 e4fa73fb16408b47 90242ebc00d2ee59 bb02dffd9f381982 dea328364c50907c "
    "1395d3b924857cf8 7d3ead0d5aec04e6 c2f12be3fed74668 0ba3c338f8c3d285").split()]
DIAG = [int(x, 16) for x in (
    "c3b6c08e23ba9300 d84b5de94a324fb6 0d0c371c5b35b84f 7964f570e7188037 5daf18bbd996604b 6743bc47b9595257 "
    "5528b9362c59bb70 ac45e25b7127b68b a2077d7dfbb606b5 f3faac6faee378ae 0c6388b51545e883 d27dbb6944917b60").split()]


# ---- Poseidon2 over GF(p), width 12 -------------------------------------------

def _external(s):
    out = []
    for b in range(3):
        x0, x1, x2, x3 = s[4 * b:4 * b + 4]
        out += [2 * x0 + 3 * x1 + x2 + x3, x0 + 2 * x1 + 3 * x2 + x3, x0 + x1 + 2 * x2 + 3 * x3,
                3 * x0 + x1 + x2 + 2 * x3]
    sums = [out[k] + out[4 + k] + out[8 + k] for k in range(4)]
    return [(out[i] + sums[i % 4]) % P for i in range(12)]


def permute(state):
    s = _external(state)
    for r in range(8):
        if r == 4:
            for j in range(22):
                s[0] = pow((s[0] + RC_I[j]) % P, 7, P)
                total = sum(s) % P
                s = [(s[i] * DIAG[i] + total) % P for i in range(12)]
        s = _external([pow((s[i] + RC_E[r][i]) % P, 7, P) for i in range(12)])
    return s


def poseidon(values, count):
    state = [0] * 12
    for i in range(0, len(values), 8):
        chunk = values[i:i + 8]
        for k, v in enumerate(chunk):
            state[k] = (v & 0xFFFFFFFFFFFFFFFF) % P
        state = permute(state)
    return state[:count]


def elements_to_bytes(elems) -> bytes:
    return b"".join(e.to_bytes(8, "little") for e in elems)


def bytes_to_elements(data: bytes):
    return [int.from_bytes(data[i:i + 8], "little") for i in range(0, len(data), 8)]


# ---- GF(p^5) = GF(p)[z] / (z^5 - 3) ---------------------------------------------

def f5_add(a, b):
    return [(x + y) % P for x, y in zip(a, b)]


def f5_sub(a, b):
    return [(x - y) % P for x, y in zip(a, b)]


def f5_mul(a, b):
    c = [0] * 9
    for i in range(5):
        for j in range(5):
            c[i + j] += a[i] * b[j]
    for i in range(8, 4, -1):
        c[i - 5] += 3 * c[i]
    return [c[i] % P for i in range(5)]


def f5_small(a, k):
    return [(x * k) % P for x in a]


def f5_inv(a):
    if not any(a):
        return [0] * 5
    result, base, e = [1, 0, 0, 0, 0], a, P ** 5 - 2
    while e:
        if e & 1:
            result = f5_mul(result, base)
        base = f5_mul(base, base)
        e >>= 1
    return result


ZERO5, ONE5 = [0] * 5, [1, 0, 0, 0, 0]
B = [0, 263, 0, 0, 0]
B2, B4 = f5_small(B, 2), f5_small(B, 4)
G = ([0xB2CA178ECF4453A1, 0x3C757788836D3EA4, 0x48D7F28A26DAFD0B, 0x1E0F15C7FD44C28E, 0x21FA7FFCC8252211],
     ONE5, ONE5, [4, 0, 0, 0, 0])
NEUTRAL = (ZERO5, ONE5, ZERO5, ONE5)


def point_add(p1, p2):
    x1, z1, u1, t1_ = p1
    x2, z2, u2, t2_ = p2
    t1, t2, t3, t4 = f5_mul(x1, x2), f5_mul(z1, z2), f5_mul(u1, u2), f5_mul(t1_, t2_)
    t5 = f5_sub(f5_sub(f5_mul(f5_add(x1, z1), f5_add(x2, z2)), t1), t2)
    t6 = f5_sub(f5_sub(f5_mul(f5_add(u1, t1_), f5_add(u2, t2_)), t3), t4)
    t7 = f5_add(t1, f5_mul(B, t2))
    t8 = f5_mul(t4, t7)
    t9 = f5_mul(t3, f5_add(f5_mul(B2, t5), f5_small(t7, 2)))
    t10 = f5_mul(f5_add(t4, f5_small(t3, 2)), f5_add(t5, t7))
    return (f5_mul(B, f5_sub(t10, t8)), f5_sub(t8, t9), f5_mul(t6, f5_sub(f5_mul(B, t2), t1)), f5_add(t8, t9))


def encode(point) -> bytes:
    _, _, u, t = point
    return elements_to_bytes(f5_mul(t, f5_inv(u)))


def _table(base):
    rows, b = [], base
    for _ in range(80):
        row = [NEUTRAL, b]
        for _ in range(14):
            row.append(point_add(row[-1], b))
        rows.append(row)
        for _ in range(4):
            b = point_add(b, b)
    return rows


def _mul(table, k: int):
    acc = NEUTRAL
    for j in range(80):
        digit = (k >> (4 * j)) & 15
        if digit:
            acc = point_add(acc, table[j][digit])
    return acc


_G_TABLE = None


class PublicKey:
    """An account's key as the exchange holds it: the point x*G, with a
    fixed-window table for checking signatures."""

    def __init__(self, private_key: bytes):
        global _G_TABLE
        if _G_TABLE is None:
            _G_TABLE = _table(G)
        self.scalar = int.from_bytes(private_key, "little") % N
        self.point = _mul(_G_TABLE, self.scalar)
        self.encoded = encode(self.point)
        self._table = _table(self.point)

    def verify(self, message40: bytes, signature80: bytes) -> bool:
        if len(message40) != 40 or len(signature80) != 80:
            return False
        s = int.from_bytes(signature80[:40], "little")
        e_bytes = signature80[40:]
        if s >= N:
            return False
        e = int.from_bytes(e_bytes, "little") % N
        r = point_add(_mul(_G_TABLE, s), _mul(self._table, e))
        digest = poseidon(bytes_to_elements(encode(r)) + bytes_to_elements(message40), 5)
        # The challenge may be stored reduced or not: compared as a scalar.
        return int.from_bytes(elements_to_bytes(digest), "little") % N == e


# ---- what the exchange hashes -----------------------------------------------------

def token_message_hash(message: str) -> bytes:
    return elements_to_bytes(poseidon(bytes_to_elements(message.encode()), 5))


def tx_hash(elements, attributes) -> bytes:
    d1 = poseidon([v & 0xFFFFFFFFFFFFFFFF for v in elements], 5)
    if not attributes:
        return elements_to_bytes(d1)
    pairs = sorted(attributes, key=lambda kv: kv[0])[:4]
    flat = []
    for k, v in pairs:
        flat += [k, v]
    flat += [0] * (8 - len(flat))
    d2 = poseidon(flat, 5)
    return elements_to_bytes(poseidon(d1 + d2, 5))


def _lo_hi(v: int):
    return [v & 0xFFFFFFFF, v >> 32]


_ORDER_KEYS = ["MarketIndex", "ClientOrderIndex", "BaseAmount", "Price", "IsAsk", "Type", "TimeInForce",
               "ReduceOnly", "TriggerPrice", "OrderExpiry"]


def tx_elements(chain_id: int, tx_type: int, info: dict):
    """The hashed elements of a signed transaction, rebuilt from its tx_info."""
    account = info.get("AccountIndex", info.get("FromAccountIndex"))
    head = [chain_id, tx_type, info["Nonce"], info["ExpiredAt"], account, info["ApiKeyIndex"]]
    g = info.get
    if tx_type == 14:
        return head + [g(k) for k in _ORDER_KEYS]
    if tx_type == 15:
        return head + [g("MarketIndex"), g("Index")]
    if tx_type == 16:
        return head + [g("TimeInForce"), g("Time")]
    if tx_type == 17:
        return head + [g("MarketIndex"), g("Index"), g("BaseAmount"), g("Price"), g("TriggerPrice")]
    if tx_type == 20:
        return head + [g("MarketIndex"), g("InitialMarginFraction"), g("MarginMode")]
    if tx_type == 29:
        amount = g("USDCAmount")
        return head + [g("MarketIndex"), amount & 0xFFFFFFFF, amount >> 32, g("Direction")]
    if tx_type == 12:
        return head + [g("ToAccountIndex"), g("AssetIndex"), g("FromRouteType"), g("ToRouteType"),
                       *_lo_hi(g("Amount")), *_lo_hi(g("USDCFee"))]
    if tx_type == 13:
        return head + [g("AssetIndex"), g("RouteType"), *_lo_hi(g("Amount"))]
    if tx_type == 45:
        return head + [g("IntegratorAccountIndex"), g("MaxPerpsTakerFee"), g("MaxPerpsMakerFee"),
                       g("MaxSpotTakerFee"), g("MaxSpotMakerFee"), g("ApprovalExpiry")]
    if tx_type == 41:
        return head + [g("AccountTradingMode")]
    if tx_type == 42:
        return head + [g("AssetIndex"), g("AssetMarginMode")]
    if tx_type == 9:
        return head
    if tx_type == 8:
        import base64
        return head + bytes_to_elements(base64.b64decode(g("PubKey")))
    if tx_type == 28:
        acc = None
        for order in g("Orders"):
            d = poseidon([order[k] for k in _ORDER_KEYS], 4)
            acc = d if acc is None else poseidon(acc + d, 4)
        return head + [g("GroupingType")] + acc
    pools = {10: ["OperatorFee", "InitialTotalShares", "MinOperatorShareRate"],
             11: ["PublicPoolIndex", "Status", "OperatorFee", "MinOperatorShareRate"],
             18: ["PublicPoolIndex", "ShareAmount"], 19: ["PublicPoolIndex", "ShareAmount"],
             35: ["StakingPoolIndex", "ShareAmount"], 36: ["StakingPoolIndex", "ShareAmount"]}
    if tx_type in pools:
        return head + [g(k) for k in pools[tx_type]]
    raise ValueError(f"unknown transaction type {tx_type}")


def tx_attributes(info: dict):
    attrs = info.get("L2TxAttributes") or {}
    return [(int(k), v) for k, v in attrs.items()]


def signed_tx_hash(chain_id: int, tx_type: int, tx_info: str) -> bytes:
    info = json.loads(tx_info)
    return tx_hash(tx_elements(chain_id, tx_type, info), tx_attributes(info))
