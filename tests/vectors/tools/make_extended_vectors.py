"""Writes ../extended_orders.json: whole Extended LIMIT orders (body with its
settlement signature, and the SNIP-12 message hash) made by the exchange's
own Starknet SDK, run only as an oracle in a throwaway venv outside the
project:

    python3.12 -m venv /tmp/extended-oracle
    /tmp/extended-oracle/bin/pip install x10-python-trading-starknet==2.6.0 fast-stark-crypto==0.5.0
    /tmp/extended-oracle/bin/python make_extended_vectors.py

Each case gives the parameters our client takes (its parameter names) and
the clock to sign at; the script turns them into the SDK's
create_order_object call (x10.signing.order_object) with the same market,
account and Starknet domain, and stores the SDK's request JSON
(to_api_request_json, None members left out) and its order hash. Every hash
is recomputed with fast-stark-crypto's get_order_msg_hash from the settlement
amounts, and every signature verified with fast-stark-crypto's verify.
"""
import json
import math
import os
from datetime import datetime, timedelta, timezone
from decimal import Decimal

from fast_stark_crypto import get_order_msg_hash, get_public_key, verify

from x10.config import StarknetDomain
from x10.core.stark_account import StarkPerpetualAccount
from x10.models.market import MarketModel
from x10.models.order import OrderSide, SelfTradeProtectionLevel, TimeInForce
from x10.signing.order_object import create_order_object

HERE = os.path.dirname(os.path.abspath(__file__))

PRIVATE_KEY = 0x7A7FF6FD3CAB02CCDCD4A572563F5976F8976899B03A39773795A3C486D4986
PUBLIC_KEY = get_public_key(PRIVATE_KEY)
VAULT = 10002

# Market settings in the exchange's own form (l2Config of /api/v1/info/markets).
MARKETS = {
    "BTC-USD": {"name": "BTC-USD", "isRfq": False, "l2Config": {
        "type": "STARKX", "collateralId": "0x1", "collateralResolution": 1000000,
        "syntheticId": "0x4254432d3600000000000000000000", "syntheticResolution": 1000000}},
    "ETH-USD": {"name": "ETH-USD", "isRfq": False, "l2Config": {
        "type": "STARKX", "collateralId": "0x1", "collateralResolution": 1000000,
        "syntheticId": "0x4554482d3400000000000000000000", "syntheticResolution": 10000}},
    "XAU-USD": {"name": "XAU-USD", "isRfq": True, "l2Config": {
        "type": "STARKX", "collateralId": "0x1", "collateralResolution": 1000000,
        "syntheticId": "0x5841552d3300000000000000000000", "syntheticResolution": 1000}},
}

T0 = 1767225600000  # 2026-01-01T00:00:00Z, the clock of the cases (ms)

CASES = [
    ("buy_exact", "BTC-USD", "SN_MAIN", T0, [
        ("side", "BUY"), ("qty", "0.001"), ("price", "95000.5"), ("fee", "0.0005"),
        ("nonce", "1473459052"), ("expiry_epoch_millis", str(T0 + 3600000))]),
    ("sell_exact", "BTC-USD", "SN_MAIN", T0, [
        ("side", "SELL"), ("qty", "0.001"), ("price", "95000.5"), ("fee", "0.0005"),
        ("nonce", "1473459052"), ("expiry_epoch_millis", str(T0 + 3600000))]),
    ("buy_rounds_up", "BTC-USD", "SN_MAIN", T0, [
        ("side", "BUY"), ("qty", "0.0000015"), ("price", "64321.123"), ("fee", "0.00025"),
        ("nonce", "7"), ("expiry_epoch_millis", str(T0 + 86400000 + 1))]),
    ("sell_truncates", "BTC-USD", "SN_MAIN", T0, [
        ("side", "SELL"), ("qty", "0.0000015"), ("price", "64321.123"), ("fee", "0.00025"),
        ("nonce", "7"), ("expiry_epoch_millis", str(T0 + 86400000 + 1))]),
    ("builder_fee", "BTC-USD", "SN_MAIN", T0, [
        ("side", "BUY"), ("qty", "0.001"), ("price", "95000.5"), ("fee", "0.0005"),
        ("builder_fee", "0.0001"), ("builder_id", "2001"),
        ("nonce", "2147483648"), ("expiry_epoch_millis", str(T0 + 7200000))]),
    ("no_fee_ioc_flags", "ETH-USD", "SN_MAIN", T0, [
        ("side", "sell"), ("qty", "1.25"), ("price", "3012.37"), ("fee", "0"),
        ("time_in_force", "IOC"), ("reduce_only", "true"), ("post_only", "false"),
        ("self_trade_protection_level", "DISABLED"), ("nonce", "1"),
        ("expiry_epoch_millis", str(T0 + 90 * 86400000))]),
    ("external_id_post_only", "ETH-USD", "SN_MAIN", T0, [
        ("side", "BUY"), ("qty", "0.0333"), ("price", "2999.99"), ("fee", "0.0002"),
        ("post_only", "true"), ("self_trade_protection_level", "CLIENT"), ("id", "my-order-17"),
        ("nonce", "99"), ("expiry_epoch_millis", str(T0 + 1000))]),
    ("sepolia", "BTC-USD", "SN_SEPOLIA", T0, [
        ("side", "SELL"), ("qty", "0.5"), ("price", "100000"), ("fee", "0.0005"),
        ("nonce", "123456"), ("expiry_epoch_millis", str(T0 + 28 * 86400000))]),
    ("rfq_market", "XAU-USD", "SN_MAIN", T0, [
        ("side", "BUY"), ("qty", "2.5"), ("price", "4010.3"), ("fee", "0.0005"),
        ("nonce", "31337"), ("expiry_epoch_millis", str(T0 + 600000))]),
]

TRUE = ("1", "yes", "true")


def sdk_market(record):
    # The SDK's market model wants the full listing; only l2Config, name and
    # isRfq enter the order.
    return MarketModel.model_validate({
        "name": record["name"], "type": "PERPETUAL", "assetName": record["name"].split("-")[0],
        "assetPrecision": 6, "collateralAssetName": "USD", "collateralAssetPrecision": 6, "active": True,
        "isRfq": record["isRfq"], "isOffHours": False, "tradingHours": "CONTINUOUS",
        "marketStats": {"dailyVolume": "0", "dailyVolumeBase": "0", "dailyPriceChange": "0",
                        "dailyLow": "0", "dailyHigh": "0", "lastPrice": "1", "askPrice": "1", "bidPrice": "1",
                        "markPrice": "1", "indexPrice": "1", "fundingRate": "0", "nextFundingRate": 0,
                        "openInterest": "0", "openInterestBase": "0"},
        "tradingConfig": {"minOrderSize": "0", "minOrderSizeChange": "0", "minPriceChange": "0",
                          "maxMarketOrderValue": "1", "maxLimitOrderValue": "1", "maxPositionValue": "1",
                          "maxLeverage": "1", "maxNumOrders": 1, "limitPriceCap": "1", "limitPriceFloor": "1",
                          "riskFactorConfig": []},
        "l2Config": record["l2Config"]})


def at_ms(ms):
    return datetime(1970, 1, 1, tzinfo=timezone.utc) + timedelta(milliseconds=ms)


def case(name, market, chain, now_ms, params):
    p = dict(params)
    record = MARKETS[market]
    domain = StarknetDomain(name="Perpetuals", version="v0", chain_id=chain, revision="1")
    account = StarkPerpetualAccount(vault=VAULT, private_key=hex(PRIVATE_KEY), public_key=hex(PUBLIC_KEY),
                                    api_key="unused")
    expiry_ms = int(p["expiry_epoch_millis"])
    order = create_order_object(
        account=account, market=sdk_market(record), amount_of_synthetic=Decimal(p["qty"]),
        price=Decimal(p["price"]), side=OrderSide(p["side"].upper()), starknet_domain=domain,
        post_only=p.get("post_only", "false").lower() in TRUE, expire_time=at_ms(expiry_ms),
        order_external_id=p.get("id"), time_in_force=TimeInForce(p.get("time_in_force", "GTT").upper()),
        self_trade_protection_level=SelfTradeProtectionLevel(p.get("self_trade_protection_level", "ACCOUNT").upper()),
        nonce=int(p["nonce"]), taker_fee=Decimal(p["fee"]),
        builder_fee=Decimal(p["builder_fee"]) if "builder_fee" in p else None,
        builder_id=int(p["builder_id"]) if "builder_id" in p else None,
        reduce_only=p.get("reduce_only", "false").lower() in TRUE)
    body = order.to_api_request_json(exclude_none=True)
    assert body["expiryEpochMillis"] == expiry_ms, name

    # The hash again, from the settlement amounts, by fast-stark-crypto.
    amounts = body["debuggingAmounts"]
    l2 = record["l2Config"]
    order_hash = get_order_msg_hash(
        position_id=VAULT, base_asset_id=int(l2["syntheticId"], 16), base_amount=int(amounts["syntheticAmount"]),
        quote_asset_id=int(l2["collateralId"], 16), quote_amount=int(amounts["collateralAmount"]),
        fee_asset_id=int(l2["collateralId"], 16), fee_amount=int(amounts["feeAmount"]),
        expiration=math.ceil(expiry_ms / 1000) + 14 * 86400, salt=int(p["nonce"]), user_public_key=PUBLIC_KEY,
        domain_name="Perpetuals", domain_version="v0", domain_chain_id=chain, domain_revision="1")
    if "id" not in p:
        assert int(body["id"]) == order_hash, name
    sig = body["settlement"]["signature"]
    assert verify(PUBLIC_KEY, order_hash, int(sig["r"], 16), int(sig["s"], 16)), name
    return {"name": name, "market": market, "chain_id": chain, "now_ms": now_ms, "params": [list(x) for x in params],
            "order_hash": hex(order_hash), "body": body}


out = {
    "source": "x10-python-trading-starknet 2.6.0 create_order_object (signing with fast-stark-crypto 0.5.0), "
              "hashes recomputed with fast-stark-crypto get_order_msg_hash and signatures verified with its "
              "verify; made by tools/make_extended_vectors.py",
    "account": {"stark_private_key": hex(PRIVATE_KEY), "stark_public_key": hex(PUBLIC_KEY), "vault_number": VAULT},
    "markets": MARKETS,
    "cases": [case(*c) for c in CASES],
}
with open(os.path.join(HERE, "..", "extended_orders.json"), "w") as f:
    json.dump(out, f, indent=1)
    f.write("\n")
print("wrote", len(out["cases"]), "cases")
