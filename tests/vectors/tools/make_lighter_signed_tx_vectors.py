"""Writes ../lighter_official_signed_transactions.json from the exchange's
official signer library (the shared library shipped in the `lighter-sdk` 1.1.8
package from PyPI), used only as a reference oracle in a throwaway venv:

    python -m venv /tmp/lighter-oracle && /tmp/lighter-oracle/bin/pip install lighter-sdk
    /tmp/lighter-oracle/bin/python make_lighter_signed_tx_vectors.py \
        /tmp/lighter-oracle/lib/python3.*/site-packages/lighter/signers/lighter-signer-linux-amd64.so

For each chain id (304 and 300) one client (a key made by GenerateAPIKey, an
account index and an API key index) signs every transaction type through the
library's Sign* functions, each with an explicit nonce. Every case records the
operation and its parameters under this library's own parameter names, and
the transaction type, transaction hash and tx_info exactly as the official
signer returned them; the signer picks "ExpiredAt" from its own clock, so a
test reads it back from tx_info. Where the SDK puts an Ethereum signature into
"L1Sig" after signing (API key change, integrator approval), this script signs
the signer's messageToSign with eth-account 0.14 (the SDK's own dependency)
under a fixed test key, puts it in the tx_info exactly as the SDK does (the
member keeps its place) and passes the same text as the "l1_signature"
parameter. Cases the official signer refuses are left out and printed. (The library's C interface takes
initial_total_shares as a 32-bit int, so the largest pool case is 2^31-1.)
"""
import ctypes
import json
import sys

from eth_account import Account
from eth_account.messages import encode_defunct

lib = ctypes.CDLL(sys.argv[1])
ETH_KEY = "0x" + "4c" * 32


class ApiKeyResponse(ctypes.Structure):
    _fields_ = [("privateKey", ctypes.c_char_p), ("publicKey", ctypes.c_char_p), ("err", ctypes.c_char_p)]


class SignedTx(ctypes.Structure):
    _fields_ = [("txType", ctypes.c_uint8), ("txInfo", ctypes.c_char_p), ("txHash", ctypes.c_char_p),
                ("messageToSign", ctypes.c_char_p), ("err", ctypes.c_char_p)]


class Order(ctypes.Structure):
    _fields_ = [("MarketIndex", ctypes.c_int64), ("ClientOrderIndex", ctypes.c_int64), ("BaseAmount", ctypes.c_int64),
                ("Price", ctypes.c_uint32), ("IsAsk", ctypes.c_uint8), ("Type", ctypes.c_uint8),
                ("TimeInForce", ctypes.c_uint8), ("ReduceOnly", ctypes.c_uint8), ("TriggerPrice", ctypes.c_uint32),
                ("OrderExpiry", ctypes.c_int64)]


L, I, U8, I16, U32, I8, U64 = (ctypes.c_longlong, ctypes.c_int, ctypes.c_uint8, ctypes.c_int16, ctypes.c_uint32,
                               ctypes.c_int8, ctypes.c_ulonglong)
SIGNATURES = {
    "SignChangePubKey": [ctypes.c_char_p, U8, L, I, L],
    "SignCreateOrder": [L, L, L, U32, I, I, I, I, U32, L, L, I, I, U8, U8, U8, L, I, L],
    "SignCreateGroupedOrders": [U8, ctypes.POINTER(Order), I, L, I, I, U8, U8, U8, L, I, L],
    "SignCancelOrder": [L, L, U8, L, I, L],
    "SignWithdraw": [I, I, U64, U8, L, I, L],
    "SignCreateSubAccount": [U8, L, I, L],
    "SignCancelAllOrders": [I, L, L, U8, L, I, L],
    "SignModifyOrder": [L, L, L, L, L, L, I, I, U8, U8, U8, L, L, I, L],
    "SignTransfer": [L, I16, I8, I8, L, L, ctypes.c_char_p, U8, L, I, L],
    "SignCreatePublicPool": [L, I, L, U8, L, I, L],
    "SignUpdatePublicPool": [L, I, L, I, U8, L, I, L],
    "SignMintShares": [L, L, U8, L, I, L],
    "SignBurnShares": [L, L, U8, L, I, L],
    "SignStakeAssets": [L, L, U8, L, I, L],
    "SignUnstakeAssets": [L, L, U8, L, I, L],
    "SignUpdateLeverage": [L, I, I, U8, L, I, L],
    "SignUpdateMargin": [L, L, I, U8, L, I, L],
    "SignApproveIntegrator": [L, U32, U32, U32, U32, L, U8, L, I, L],
    "SignUpdateAccountConfig": [U8, U8, L, I, L],
    "SignUpdateAccountAssetConfig": [I16, U8, U8, L, I, L],
}
for name, argtypes in SIGNATURES.items():
    getattr(lib, name).argtypes = argtypes
    getattr(lib, name).restype = SignedTx
lib.GenerateAPIKey.restype = ApiKeyResponse
lib.CreateClient.argtypes = [ctypes.c_char_p, ctypes.c_char_p, I, I, L]
lib.CreateClient.restype = ctypes.c_char_p

clients, cases = [], []


def params_of(pairs):
    return [[k, str(v)] for k, v in pairs]


def record(chain, method, pairs, res, l1=False):
    if res.err is not None:
        print("refused by the official signer, left out:", chain, method, pairs, res.err.decode())
        return
    tx_info = res.txInfo.decode()
    pairs = list(pairs)
    if l1:
        signature = Account.from_key(ETH_KEY).sign_message(encode_defunct(text=res.messageToSign.decode()))
        sig_hex = signature.signature.to_0x_hex()
        info = json.loads(tx_info)
        info["L1Sig"] = sig_hex
        tx_info = json.dumps(info, separators=(",", ":"))
        pairs.insert(len(pairs) - 1, ("l1_signature", sig_hex))
    cases.append({"chain_id": chain, "method": method, "params": params_of(pairs), "tx_type": res.txType,
                  "tx_hash": res.txHash.decode(), "tx_info": tx_info})


def run(chain, account, key_index):
    pair = lib.GenerateAPIKey()
    assert pair.err is None
    assert lib.CreateClient(b"http://127.0.0.1:9", pair.privateKey, chain, key_index, account) is None
    clients.append({"chain_id": chain, "account_index": account, "api_key_index": key_index,
                    "private_key": pair.privateKey.decode().removeprefix("0x"),
                    "public_key": pair.publicKey.decode().removeprefix("0x")})
    K, A = key_index, account

    # market, client_order_index, base_amount, price, is_ask, order_type, time_in_force, reduce_only,
    # trigger_price, order_expiry, integrator account, taker fee, maker fee, self-trade behaviour, equality,
    # skip_nonce, nonce
    orders = [
        (1, 23, 100000, 312000, 1, 0, 1, 0, 0, 1700000600000, 0, 0, 0, 0, 0, 0, 14),
        (0, 7, 5, 4000000, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 15),
        (2048, 281474976710655, 281474976710655, 4294967295, 1, 0, 2, 0, 0, 1800000000000, 0, 0, 0, 2, 1, 0, 16),
        (3, 1, 2, 3, 0, 0, 1, 0, 0, 1700000600000, 77, 500, 100, 0, 0, 1, 17),
        (5, 99, 100, 200, 1, 3, 0, 0, 2000, 1700000600000, 12, 0, 0, 0, 0, 0, 0),
        (32767, 0, 1, 1, 0, 2, 0, 0, 4294967295, 1, 0, 0, 0, 3, 0, 0, 9223372036854775807),
        (256, 42, 10, 10, 1, 6, 1, 0, 0, 1799999999999, 281474976710654, 1000000, 1000000, 0, 0, 0, 3),
        (254, 5, 0, 7, 0, 4, 0, 1, 11, 1700000000001, 0, 0, 0, 1, 0, 0, 4),
    ]
    for o in orders:
        m, coi, base, price, ask, typ, tif, ro, trig, exp, ia, tf, mf, stb, ste, skip, nonce = o
        res = lib.SignCreateOrder(m, coi, base, price, ask, typ, tif, ro, trig, exp, ia, tf, mf, stb, ste, skip, nonce, K, A)
        pairs = [("market_index", m), ("client_order_index", coi), ("base_amount", base), ("price", price),
                 ("is_ask", "true" if ask else "false"), ("order_type", typ), ("time_in_force", tif),
                 ("reduce_only", "true" if ro else "false"), ("trigger_price", trig), ("order_expiry", exp)]
        for name, v in (("integrator_account_index", ia), ("integrator_taker_fee", tf), ("integrator_maker_fee", mf),
                        ("self_trade_behavior_mode", stb), ("self_trade_equality_mode", ste), ("skip_nonce", skip)):
            if v:
                pairs.append((name, v))
        pairs.append(("nonce", nonce))
        record(chain, "sign_create_order", pairs, res)

    for m, index, skip, nonce in [(1, 12345, 0, 20), (7, 1152921504606846975, 1, 21), (32767, 1, 0, 22)]:
        res = lib.SignCancelOrder(m, index, skip, nonce, K, A)
        pairs = [("market_index", m), ("order_index", index)] + ([("skip_nonce", 1)] if skip else []) + [("nonce", nonce)]
        record(chain, "sign_cancel_order", pairs, res)

    for tif, ts, market, skip, nonce in [(0, 0, 255, 0, 30), (1, 1800000000000, 255, 1, 31), (2, 0, 255, 0, 32),
                                         (0, 0, 3, 0, 33), (0, 0, 32767, 1, 34)]:
        res = lib.SignCancelAllOrders(tif, ts, market, skip, nonce, K, A)
        pairs = [("time_in_force", tif), ("timestamp_ms", ts)]
        if market != 255:
            pairs.append(("cancel_all_market_index", market))
        if skip:
            pairs.append(("skip_nonce", 1))
        pairs.append(("nonce", nonce))
        record(chain, "sign_cancel_all_orders", pairs, res)

    for m, index, base, price, trig, ia, tf, mf, stb, ste, skip, nonce in [
        (1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 40),
        (9, 1152921504606846975, 0, 4294967295, 4294967295, 0, 0, 0, 1, 1, 1, 41),
        (300, 77, 281474976710655, 1, 5, 99, 20, 10, 0, 0, 0, 42),
    ]:
        res = lib.SignModifyOrder(m, index, base, price, trig, ia, tf, mf, stb, ste, skip, nonce, 0, K, A)
        pairs = [("market_index", m), ("order_index", index), ("base_amount", base), ("price", price),
                 ("trigger_price", trig)]
        for name, v in (("integrator_account_index", ia), ("integrator_taker_fee", tf), ("integrator_maker_fee", mf),
                        ("self_trade_behavior_mode", stb), ("self_trade_equality_mode", ste), ("skip_nonce", skip)):
            if v:
                pairs.append((name, v))
        pairs.append(("nonce", nonce))
        record(chain, "sign_modify_order", pairs, res)

    for m, fraction, mode, skip, nonce in [(1, 500, 0, 0, 50), (32767, 10000, 1, 1, 51), (256, 1, 0, 0, 52)]:
        res = lib.SignUpdateLeverage(m, fraction, mode, skip, nonce, K, A)
        pairs = [("market_index", m), ("fraction", fraction), ("margin_mode", mode)]
        record(chain, "sign_update_leverage", pairs + ([("skip_nonce", 1)] if skip else []) + [("nonce", nonce)], res)

    for m, amount, direction, skip, nonce in [(1, -5, 1, 0, 60), (2, 4294967296, 0, 1, 61),
                                              (3, 1152921504606846975, 1, 0, 62), (4, -1152921504606846975, 0, 0, 63)]:
        res = lib.SignUpdateMargin(m, amount, direction, skip, nonce, K, A)
        pairs = [("market_index", m), ("usdc_amount", amount), ("direction", direction)]
        record(chain, "sign_update_margin", pairs + ([("skip_nonce", 1)] if skip else []) + [("nonce", nonce)], res)

    # to, asset, from route, to route, amount, fee, memo hex (None: left out), skip, nonce
    for to, asset, fr, tr, amount, fee, memo, skip, nonce in [
        (9, 3, 0, 1, 4294967296, 0, None, 0, 70),
        (281474976710654, 62, 1, 0, 1152921504606846975, 4294967297, "00ff" * 16, 1, 71),
        (0, 1, 0, 0, 1, 1152921504606846975, "0123456789abcdefABCDEF0123456789abcdef0123456789abcdef0123456789", 0, 72),
    ]:
        memo_arg = (memo or "00" * 32).encode()
        res = lib.SignTransfer(to, asset, fr, tr, amount, fee, memo_arg, skip, nonce, K, A)
        pairs = [("to_account_index", to), ("asset_index", asset), ("from_route_type", fr), ("to_route_type", tr),
                 ("amount", amount)]
        if fee:
            pairs.append(("usdc_fee", fee))
        if memo is not None:
            pairs.append(("memo_hex", memo))
        record(chain, "sign_transfer_l2_account", pairs + ([("skip_nonce", 1)] if skip else []) + [("nonce", nonce)],
               res)

    for asset, route, amount, skip, nonce in [(3, 1, 4294967296, 0, 80), (62, 0, 1152921504606846975, 1, 81),
                                              (1, 0, 1, 0, 82)]:
        res = lib.SignWithdraw(asset, route, amount, skip, nonce, K, A)
        pairs = [("asset_index", asset), ("route_type", route), ("amount", amount)]
        record(chain, "sign_withdraw_l2", pairs + ([("skip_nonce", 1)] if skip else []) + [("nonce", nonce)], res)

    for ia, f1, f2, f3, f4, expiry, skip, nonce in [(12, 1, 2, 3, 4, 1800000000000, 0, 90),
                                                    (281474976710654, 1000000, 0, 0, 1000000, 281474976710655, 1, 91),
                                                    (12, 0, 0, 0, 0, 0, 0, 92)]:
        res = lib.SignApproveIntegrator(ia, f1, f2, f3, f4, expiry, skip, nonce, K, A)
        pairs = [("integrator_account_index", ia), ("max_perps_taker_fee", f1), ("max_perps_maker_fee", f2),
                 ("max_spot_taker_fee", f3), ("max_spot_maker_fee", f4), ("approval_expiry", expiry)]
        record(chain, "sign_approve_integrator", pairs + ([("skip_nonce", 1)] if skip else []) + [("nonce", nonce)],
               res, l1=True)

    for mode, skip, nonce in [(0, 0, 100), (1, 1, 101)]:
        res = lib.SignUpdateAccountConfig(mode, skip, nonce, K, A)
        pairs = [("account_trading_mode", mode)]
        record(chain, "sign_update_account_config", pairs + ([("skip_nonce", 1)] if skip else []) + [("nonce", nonce)],
               res)

    for asset, mode, skip, nonce in [(1, 0, 0, 110), (62, 1, 1, 111)]:
        res = lib.SignUpdateAccountAssetConfig(asset, mode, skip, nonce, K, A)
        pairs = [("asset_index", asset), ("asset_margin_mode", mode)]
        record(chain, "sign_update_account_asset_config",
               pairs + ([("skip_nonce", 1)] if skip else []) + [("nonce", nonce)], res)

    new_key = lib.GenerateAPIKey()
    for skip, nonce in [(0, 120), (1, 121)]:
        res = lib.SignChangePubKey(new_key.publicKey, skip, nonce, K, A)
        pairs = [("new_pubkey", new_key.publicKey.decode())]
        record(chain, "sign_change_api_key_signed", pairs + ([("skip_nonce", 1)] if skip else []) + [("nonce", nonce)],
               res, l1=True)

    for skip, nonce in [(0, 130), (1, 131)]:
        res = lib.SignCreateSubAccount(skip, nonce, K, A)
        record(chain, "sign_create_sub_account", ([("skip_nonce", 1)] if skip else []) + [("nonce", nonce)], res)

    # grouping type, orders, integrator account, taker fee, maker fee, self-trade behaviour, equality, skip, nonce
    groups = [
        (1, [(1, 11, 10, 100, 0, 0, 1, 0, 0, 1800000000000), (1, 12, 0, 90, 1, 2, 0, 1, 95, 1800000000000)],
         0, 0, 0, 0, 0, 0, 140),
        (1, [(2, 0, 10, 100, 0, 0, 0, 0, 0, 0), (2, 0, 0, 90, 1, 4, 0, 1, 80, 1790000000000)], 0, 0, 0, 0, 0, 1, 141),
        (2, [(3, 5, 40, 120, 1, 2, 0, 1, 110, 1800000000000), (3, 6, 40, 80, 1, 5, 2, 1, 85, 1800000000000)],
         77, 30, 20, 0, 0, 0, 142),
        (3, [(4, 1, 30, 100, 0, 1, 0, 0, 0, 0), (4, 2, 0, 120, 1, 3, 1, 1, 119, 1800000000000),
             (4, 3, 0, 80, 1, 4, 0, 1, 81, 1800000000000)], 0, 0, 0, 1, 1, 0, 143),
    ]
    for gtype, group, ia, tf, mf, stb, ste, skip, nonce in groups:
        arr = (Order * len(group))(*[Order(*o) for o in group])
        res = lib.SignCreateGroupedOrders(gtype, arr, len(group), ia, tf, mf, stb, ste, skip, nonce, K, A)
        records = [{"market_index": o[0], "client_order_index": o[1], "base_amount": o[2], "price": o[3],
                    "is_ask": bool(o[4]), "order_type": o[5], "time_in_force": o[6], "reduce_only": bool(o[7]),
                    "trigger_price": o[8], "order_expiry": o[9]} for o in group]
        pairs = [("grouping_type", gtype), ("orders", json.dumps(records, separators=(",", ":")))]
        for name, v in (("integrator_account_index", ia), ("integrator_taker_fee", tf), ("integrator_maker_fee", mf),
                        ("self_trade_behavior_mode", stb), ("self_trade_equality_mode", ste), ("skip_nonce", skip)):
            if v:
                pairs.append((name, v))
        record(chain, "sign_create_grouped_orders", pairs + [("nonce", nonce)], res)

    for fee, shares, rate, skip, nonce in [(100, 1000, 50, 0, 150), (1000000, 2147483647, 10000, 1, 151)]:
        res = lib.SignCreatePublicPool(fee, shares, rate, skip, nonce, K, A)
        pairs = [("operator_fee", fee), ("initial_total_shares", shares), ("min_operator_share_rate", rate)]
        record(chain, "sign_create_public_pool", pairs + ([("skip_nonce", 1)] if skip else []) + [("nonce", nonce)],
               res)
    for pool, status, fee, rate, skip, nonce in [(0, 1, 100, 50, 0, 160), (281474976710654, 0, 1000000, 10000, 1, 161)]:
        res = lib.SignUpdatePublicPool(pool, status, fee, rate, skip, nonce, K, A)
        pairs = [("public_pool_index", pool), ("status", status), ("operator_fee", fee),
                 ("min_operator_share_rate", rate)]
        record(chain, "sign_update_public_pool", pairs + ([("skip_nonce", 1)] if skip else []) + [("nonce", nonce)],
               res)
    for fn, method, index_name, base in [(lib.SignMintShares, "sign_mint_shares", "public_pool_index", 170),
                                         (lib.SignBurnShares, "sign_burn_shares", "public_pool_index", 180),
                                         (lib.SignStakeAssets, "sign_stake_assets", "staking_pool_index", 190),
                                         (lib.SignUnstakeAssets, "sign_unstake_assets", "staking_pool_index", 200)]:
        for pool, amount, skip, nonce in [(140737488355328, 10, 0, base), (281474976710654, 1152921504606846975, 1, base + 1)]:
            res = fn(pool, amount, skip, nonce, K, A)
            pairs = [(index_name, pool), ("share_amount", amount)]
            record(chain, method, pairs + ([("skip_nonce", 1)] if skip else []) + [("nonce", nonce)], res)


run(304, 281474976710, 4)
run(300, 140737488355327, 0)

with open("../lighter_official_signed_transactions.json", "w") as f:
    json.dump({"made_by": "tools/make_lighter_signed_tx_vectors.py with the official signer of lighter-sdk 1.1.8",
               "clients": clients, "cases": cases}, f, indent=1)
    f.write("\n")
print(len(cases), "cases")
