"""ArcusHttpClient against the simulated venue, which rebuilds every signed
text from the request as it arrived and checks the Ed25519 signature with
the account's public key."""

import asyncio
import json

import pytest

from sim.arcus_server import ADDRESS, API_KEY, SECRET
from vorn import ArcusHttpClient

ORDER = [("product_symbol", "BTC-USD"), ("side", "BUY"), ("price", "101.25"), ("quantity", "0.5")]


def client(sim, **kw):
    kw.setdefault("api_secret", SECRET)
    kw.setdefault("address", ADDRESS)
    return ArcusHttpClient(base_url=sim.rest_url, **kw)


def sent(sim, path):
    return [r for r in sim.requests if r["path"] == path]


def test_constructor_checks_and_signatures():
    assert ArcusHttpClient.__text_signature__ == (
        "(api_key=None, api_secret=None, address=None, account_index=0, testnet=False, timeout=10.0, base_url=None)")
    assert ArcusHttpClient.sign_websocket_request.__text_signature__ == "($self, id, method_name, params)"
    ArcusHttpClient()
    ArcusHttpClient(api_key=API_KEY.upper(), api_secret="0x" + SECRET)
    for kw, exc, text in [
        ({"timeout": 0}, ValueError, "HTTP timeout must be a positive finite number."),
        ({"account_index": 10, "api_secret": "zz"}, ValueError, "Arcus account_index must be 0\u20139"),
        ({"api_secret": SECRET[:-2]}, ValueError, "Arcus API secret must be 32 bytes"),
        ({"api_secret": "x" + SECRET[1:]}, ValueError, "invalid Arcus API secret hex"),
        ({"api_secret": SECRET, "api_key": "0x" + API_KEY}, ValueError, "Arcus API key does not match signing key"),
        ({"address": "0x12"}, ValueError, "invalid Arcus wallet address"),
        ({"base_url": "ftp://h"}, ValueError, "Arcus base URL must use HTTP(S)"),
    ]:
        with pytest.raises(exc) as info:
            ArcusHttpClient(**kw)
        assert str(info.value) == text
    with pytest.raises(OverflowError):
        ArcusHttpClient(account_index=256)
    with pytest.raises(TypeError):
        ArcusHttpClient(api_key=5)


def test_public_requests_on_the_wire(arcus_sim):
    status, headers, data = ArcusHttpClient(base_url=arcus_sim.rest_url).public_request_json("get_markets")
    assert status == 200 and data["markets"][0]["marketId"] == 7
    assert list(headers) == sorted(headers)
    req = arcus_sim.requests[-1]
    assert (req["method"], req["path"], req["query"]) == ("GET", "/v1/markets", "")
    assert "x-api-key" not in req["headers"]
    client(arcus_sim).public_request_json("get_bbo", [("market", "BTC-USD")])
    req = arcus_sim.requests[-1]
    assert (req["path"], req["query"], req["headers"]["x-api-key"]) == ("/v1/bbo/BTC-USD", "", API_KEY)
    assert "x-signature" not in req["headers"]
    client(arcus_sim).public_request_json(
        "get_order_history", [("status", "open"), ("address", ADDRESS), ("status", "FILLED"), ("limit", "+5")])
    assert arcus_sim.requests[-1]["query"] == "address=" + ADDRESS + "&limit=%2B5&status=open%2CFILLED"


@pytest.mark.parametrize("name, params, text", [
    ("health", [("b", "1"), ("a", "1")], "Arcus: unsupported health field: a"),
    ("get_trades", [("market", "BTC-USD"), ("limit", "0")], "Arcus: limit is outside the documented range"),
    ("get_trades", [("market", "BTC-USD"), ("limit", " 5")], "Arcus: limit must be an unsigned integer"),
    ("get_trades", [("market", "   ")], "Arcus: market must not be empty"),
    ("get_trades", [("market", "BTC-USD"), ("from", "99999999999999")], "Arcus: from is outside the documented range"),
    ("get_trades", [("market", "m"), ("from", "100000000000001"), ("to", "100000000000000")],
     "Arcus: from must not exceed to"),
    ("get_candles", [("market", "m"), ("timeframe", "1M"), ("to", "100000000000000")], "Arcus: invalid timeframe"),
    ("get_candles", [("market", "m"), ("timeframe", "1m")], "Arcus: to is required"),
    ("get_order_history", [("address", ADDRESS), ("status", "OPEN, FILLED")], "Arcus: invalid status"),
    ("get_fill", [("trade_id", "abc-1"), ("address", ADDRESS)], "Arcus: fill trade_id must be an unsigned integer"),
    ("get_fill", [("trade_id", "1"), ("address", "0x12")], "Arcus: invalid wallet address"),
    ("get_bbo", [("market", "BTC/USD")], "Arcus market path must be a market display name"),
    ("get_trades", [("market", "a"), ("market", "b")], "duplicate Arcus parameter: market"),
    ("get_nothing", [], "unknown Arcus public method: get_nothing"),
    ("get_market_overview", [("x", "")], "Arcus: unknown or empty parameter"),
    ("get_metadata_candles", [("market", "m"), ("timeframe", "1m"), ("to", "1700000000000"), ("from", "1")],
     "Arcus: metadata candle timestamps must be seconds"),
    ("get_api_keys", [("accountIndex", "10")], "Arcus: accountIndex must be 0..9"),
    ("get_affiliate_leaderboard", [("limit", "101")], "limit: is outside the documented range"),
    ("get_affiliate_leaderboard", [("limit", "abc")], "limit: requires an integer"),
    ("get_affiliate_claims", [("address", ADDRESS), ("from", "5"), ("to", "3")], "Arcus: from must not exceed to"),
])
def test_public_refusals_send_nothing(arcus_sim, name, params, text):
    with pytest.raises(ValueError) as info:
        client(arcus_sim).public_request_json(name, params)
    assert str(info.value) == text
    assert arcus_sim.requests == []


def test_signed_order_sync_and_async(arcus_sim):
    c = client(arcus_sim)
    status, _, data = c.private_request_json("place_order", ORDER + [("client_order_id", "my-1")])
    assert status == 200 and data["status"] == "accepted"
    place = sent(arcus_sim, "/v1/placeOrder")[-1]
    assert place["signature_ok"] is True
    assert place["query"] == "address=" + ADDRESS
    assert place["headers"]["x-api-key"] == API_KEY
    body = json.loads(place["body"])
    assert list(body) == ["address", "accountIndex", "marketId", "orderSide", "orderType", "quantity", "price",
                          "timeInForce", "goodTilTime", "timestamp", "reduceOnly", "clientId"]
    assert str(body["timestamp"]) == place["headers"]["x-timestamp"]

    async def run():
        return await c.private_request_json_async("cancel_order", [("product_symbol", "7"), ("order_id", "77")])

    assert asyncio.run(run())[0] == 200
    assert sent(arcus_sim, "/v1/cancelOrder")[-1]["signature_ok"] is True
    with pytest.raises(RuntimeError) as info:
        c.private_request_json("place_order", [("product_symbol", "ETH-USD"), ("side", "SELL"), ("price", "101.2"),
                                              ("quantity", "999")])
    assert str(info.value) == 'HTTP request failed with status 400: {"error":"insufficient margin"}'


def test_batches_and_account_operations_are_signed_the_venue_way(arcus_sim):
    c = client(arcus_sim)
    orders = json.dumps([
        {"product_symbol": "BTC-USD", "side": "BUY", "price": 101, "quantity": "0.5"},
        {"product_symbol": "BTC-USD", "side": "SELL", "price": "90", "quantity": "0.5", "reduce_only": True,
         "tpsl_type": "STOP_LOSS", "stop_price": "90.5"},
    ])
    c.private_request_json("batch_place_orders", [("orders", orders), ("grouping", "entryTpsl")])
    batch = sent(arcus_sim, "/v1/batchPlaceOrders")[-1]
    body = json.loads(batch["body"])
    assert batch["signature_ok"] is True and list(body) == ["orders", "grouping"]
    assert body["orders"][0]["signature"] == batch["headers"]["x-signature"]
    assert body["orders"][0]["price"] == "101"
    for name, params, path in [
        ("set_leverage", [("product_symbol", "ETH-USD"), ("leverage", "20"), ("isolated", "true")], "/v1/setLeverage"),
        ("adjust_isolated_margin", [("product_symbol", "BTC-USD"), ("amount", "-0.5")], "/v1/adjustIsolatedMargin"),
        ("cancel_all_orders", [("product_symbol", "BTC-USD")], "/v1/cancelAllOrders"),
        ("disarm_scheduled_cancel", [], "/v1/scheduleCancel"),
    ]:
        c.private_request_json(name, params)
        req = sent(arcus_sim, path)[-1]
        assert req["signature_ok"] is True, name
        keys = list(json.loads(req["body"]))
        assert keys == sorted(keys), name
    assert json.loads(sent(arcus_sim, "/v1/adjustIsolatedMargin")[-1]["body"])["amount"] == "-0.5"


@pytest.mark.parametrize("name, params, text", [
    ("place_order", ORDER + [("stop_price", "")], "Arcus TP/SL orders require batch_place_orders and its grouping field"),
    ("batch_place_orders", [("orders", "[]")], "Arcus orders must contain between 1 and 100 items"),
    ("batch_place_orders", [("orders", "{}")], "Arcus orders must be a JSON array"),
    ("batch_cancel_orders", [("cancels", "[{}]"), ("grouping", "entryTpsl")], "unknown Arcus batch_cancel_orders parameter"),
    ("batch_place_orders", [("orders", '[{"price": null}]')], "Arcus orders field price must be a scalar"),
    ("batch_place_orders", [("orders", '[{"tpsl_type": "STOP_LOSS"}]')], "Arcus TPSL orders require grouping"),
    ("batch_place_orders", [("orders", '[{"tpsl_type":"STOP_LOSS"},{"tpsl_type":"STOP_LOSS"}]'),
                            ("grouping", "partialTpsl")], "Arcus TPSL legs must have distinct trigger types"),
    ("set_leverage", [("product_symbol", "BTC-USD"), ("leverage", "1001")], "Arcus leverage must be in 1..=1000"),
    ("set_leverage", [("product_symbol", "BTC-USD"), ("leverage", "70000")], "invalid Arcus leverage"),
    ("adjust_isolated_margin", [("product_symbol", "BTC-USD"), ("amount", "0.000")],
     "Arcus isolated margin amount must be nonzero"),
    ("schedule_cancel", [("time", "1")], "Arcus deadline must be in the future"),
    ("disarm_scheduled_cancel", [("time", "1")], "Arcus disarm_scheduled_cancel must omit time"),
    ("get_markets", [], "Arcus product_symbol is required"),
    ("create_withdrawal", [("amount", "abc")], "amount requires a plain decimal string"),
])
def test_private_refusals(arcus_sim, name, params, text):
    with pytest.raises(ValueError) as info:
        client(arcus_sim).private_request_json(name, params)
    assert str(info.value) == text
    assert [r["path"] for r in arcus_sim.requests if r["path"] != "/v1/markets"] == []


def test_catalogue_metadata_and_withdrawals(arcus_sim):
    c = client(arcus_sim)
    c.public_request_json("get_affiliate_leaderboard", [("limit", "100")])
    req = arcus_sim.requests[-1]
    assert (req["query"], req["signature_ok"]) == ("limit=100", None)
    c.private_request_json("get_referral_code", [("address", ADDRESS.upper().replace("0X", "0x"))])
    assert arcus_sim.requests[-1]["signature_ok"] is True
    c.private_request_json("create_withdrawal", [("ethereumAddress", ADDRESS), ("amount", "250"), ("nonce", "n1")])
    req = arcus_sim.requests[-1]
    assert req["signature_ok"] is True and list(json.loads(req["body"])) == ["amount", "ethereumAddress", "nonce"]
    c.private_request_json("claim_affiliate_commission", [("address", ADDRESS), ("amountQuantums", "5")])
    assert arcus_sim.requests[-1]["signature_ok"] is True
    c.private_request_json("upsert_user_preferences", [("preferences", '{"language":"en","isSpotLayoutFlex":true}')])
    req = arcus_sim.requests[-1]
    assert req["method"] == "PATCH" and req["signature_ok"] is True
    assert req["body"] == '{"language":"en","isSpotLayoutFlex":true}'
    for params, text in [
        ([("address", "0x" + "1" * 40)], "Arcus: address must match the configured master address"),
        ([("address", ADDRESS), ("x", "1")], "Arcus: unsupported parameter x"),
    ]:
        with pytest.raises(ValueError) as info:
            c.private_request_json("get_referral_code", params)
        assert str(info.value) == text
    with pytest.raises(ValueError) as info:
        client(arcus_sim, account_index=3).private_request_json(
            "create_withdrawal", [("ethereumAddress", ADDRESS), ("amount", "1"), ("nonce", "n")])
    assert str(info.value) == "Arcus: API withdrawal must match the configured address and account index"


def signed_withdrawal(r, s):
    signature = json.dumps({"r": r, "s": s, "v": "0x1b"})
    return [("ethereumAddress", ADDRESS), ("amount", "250"), ("nonce", "n1"), ("signature", signature)]


@pytest.mark.parametrize("r, s, text", [
    ("0x" + "0" * 64, "0x" + "ab" * 32, "Arcus: signature r/s must be nonzero"),
    ("0x" + "ab" * 32, "0" * 64, "Arcus: signature r/s must be nonzero"),
    ("0x0", "0x1", "Arcus: signature r/s must be nonzero"),
    ("0x", "0x1", "r: has an invalid format"),
    ("0x1", "0X" + "1" * 64, "s: has an invalid format"),
    ("0x" + "ab" * 32, "0x" + "0" * 63 + "1", None),
])
def test_wallet_signed_withdrawal_signature_components(arcus_sim, r, s, text):
    c = ArcusHttpClient(base_url=arcus_sim.rest_url)
    if text is None:
        c.private_request_json("create_withdrawal_signed", signed_withdrawal(r, s))
        [req] = sent(arcus_sim, "/v1/withdraw")
        assert json.loads(req["body"])["signature"] == {"r": r, "s": s, "v": "0x1b"}
        return
    with pytest.raises(ValueError) as info:
        c.private_request_json("create_withdrawal_signed", signed_withdrawal(r, s))
    assert str(info.value) == text
    assert arcus_sim.requests == []


TRANSFER = {"ethereumAddress": ADDRESS.upper().replace("0X", "0x"), "fromAccountIndex": 0, "toAccountIndex": 9,
            "amount": "1000", "nonce": "n-1", "extra": [1, 2],
            "signature": {"r": "0x" + "0" * 64, "s": "0x" + "ab" * 32, "v": "0x1b"}}


def transfer(**changes):
    t = dict(TRANSFER, **changes)
    return [("signed_transfer_json", json.dumps({k: v for k, v in t.items() if v is not None}))]


@pytest.mark.parametrize("params, text", [
    ([("x", "1")] + transfer(), "unknown Arcus internal transfer parameter"),
    ([("signed_transfer_json", "")], "Arcus signed_transfer_json is required"),
    ([("signed_transfer_json", "[]")], "Arcus internal transfer must be an object"),
    (transfer(ethereumAddress="0X" + "a" * 40), "invalid transfer ethereumAddress"),
    (transfer(ethereumAddress="0x" + "1" * 40), "transfer ethereumAddress does not match configured wallet"),
    (transfer(fromAccountIndex="1"), "fromAccountIndex is required"),
    (transfer(fromAccountIndex=3, toAccountIndex=3), "transfer account indexes must differ and be 0..=9"),
    (transfer(toAccountIndex=10), "transfer account indexes must differ and be 0..=9"),
    (transfer(amount="0"), "transfer amount must be positive quote quantums"),
    (transfer(amount="1.5"), "transfer amount must be decimal quote quantums"),
    (transfer(amount="9223372036854775808"), "invalid transfer amount"),
    (transfer(amount=5), "transfer amount is required"),
    (transfer(nonce="\u20ac" * 22), "transfer nonce must be 1..=64 characters"),
    (transfer(signature={"r": "0X" + "1" * 64, "s": "", "v": "0x1b"}), "transfer signature r must be 32-byte hex"),
    (transfer(signature={"r": "0x" + "1" * 64, "s": "0x" + "1" * 64, "v": "0x1B"}),
     "transfer signature v must be 0x1b or 0x1c"),
])
def test_internal_transfer_refusals(arcus_sim, params, text):
    with pytest.raises(ValueError) as info:
        client(arcus_sim).private_request_json("submit_internal_transfer", params)
    assert str(info.value) == text
    assert arcus_sim.requests == []


def test_internal_transfer_is_forwarded_unchanged(arcus_sim):
    params = transfer()
    client(arcus_sim).private_request_json("submit_internal_transfer", [("signed_transfer_json", "{}")] + params)
    req = arcus_sim.requests[-1]
    assert (req["method"], req["path"], req["query"]) == ("POST", "/v1/transfer", "")
    assert "x-signature" not in req["headers"]
    assert json.loads(req["body"]) == TRANSFER and list(json.loads(req["body"])) == list(TRANSFER)


def test_error_object_inside_a_2xx_answer_is_data(arcus_sim):
    # The venue refuses requests with error statuses; a 200 body is its data.
    status, _, data = client(arcus_sim).public_request_json("get_rate_limit", [("address", ADDRESS)])
    assert status == 200 and data == {"error": "rate limit state unavailable"}


def test_sign_websocket_request_frames(arcus_sim):
    c = client(arcus_sim)
    frame = json.loads(c.sign_websocket_request(12, "place_order", ORDER))
    assert list(frame) == ["type", "id", "request"] and frame["id"] == 12
    request = frame["request"]
    assert list(request) == ["type", "payload", "apiKey", "timestamp", "signature"]
    assert request["type"] == "placeOrder" and list(request["payload"])[0] == "address"
    assert request["apiKey"] == API_KEY
    orders = json.dumps([{"product_symbol": "BTC-USD", "side": "SELL", "price": "90", "quantity": "0",
                          "reduce_only": "true", "tpsl_type": "TAKE_PROFIT", "stop_price": "95"}])

    async def run():
        return await c.sign_websocket_request_async(3, "batch_place_orders", [("orders", orders),
                                                                               ("grouping", "positionTpsl")])

    batch = json.loads(asyncio.run(run()))
    assert list(batch["request"]["payload"]) == ["orders", "grouping", "address"]
    assert json.loads(c.sign_websocket_request(4, "disarm_scheduled_cancel", []))["request"]["type"] == "scheduleCancel"
    with pytest.raises(TypeError):
        c.sign_websocket_request(1, "place_order")
    with pytest.raises(OverflowError):
        c.sign_websocket_request(-1, "place_order", ORDER)
