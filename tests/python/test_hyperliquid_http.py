"""HyperliquidHttpClient against the simulated exchange, which checks every L1
signature by recovering the signer from the action as it was posted."""

import asyncio
import json

import pytest

from vorn import HyperliquidHttpClient, ProductTable

KEY = "0x4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318"
WALLET = "0x2c7536e3605d9c16a7a3d7b1898e529396a65c23"
ORDER = [("product_symbol", '["ETH",1]'), ("isBuy", "true"), ("price", "2500.50"), ("size", "0.10"),
         ("reduceOnly", "false"), ("tif", "Gtc")]


def client(sim, **kw):
    kw.setdefault("wallet_address", WALLET.upper().replace("0X", "0x"))
    kw.setdefault("private_key", KEY)
    return HyperliquidHttpClient(endpoint=sim.rest_url, **kw)


def last_body(sim):
    return json.loads(sim.requests[-1]["body"])


def test_constructor_and_signature():
    assert HyperliquidHttpClient.__text_signature__ == "(testnet=False, wallet_address=None, private_key=None, timeout=10.0, endpoint=None)"
    with pytest.raises(ValueError, match=r"^HTTP timeout must be a positive finite number\.$"):
        HyperliquidHttpClient(timeout=0, wallet_address="bad")
    with pytest.raises(ValueError, match=r"^Hyperliquid wallet_address must be a 0x-prefixed 20-byte address$"):
        HyperliquidHttpClient(wallet_address="0x12")
    with pytest.raises(ValueError, match=r"^Hyperliquid private key must contain 32 bytes, got 31$"):
        HyperliquidHttpClient(private_key="11" * 31)
    with pytest.raises(TypeError):
        HyperliquidHttpClient(testnet="yes")


def test_signed_order_sync_and_async_reach_the_exchange_as_signed(hl_sim):
    c = client(hl_sim)
    status, headers, data = c.private_request_json("place_order", ORDER)
    assert status == 200 and headers["content-type"] == "application/json"
    assert data["response"]["data"]["statuses"] == [{"resting": {"oid": 1000}}]
    body = last_body(hl_sim)
    assert hl_sim.requests[-1]["target"] == "/exchange"
    assert body["action"] == {"type": "order", "orders": [{"a": 1, "b": True, "p": "2500.5", "s": "0.1", "r": False,
                                                           "t": {"limit": {"tif": "Gtc"}}}], "grouping": "na"}
    assert list(body) == ["action", "nonce", "signature"]

    async def go():
        return await c.private_request_json_async("cancel_order", [("product_symbol", "BTC-USD-SWAP"), ("oid", "7")])

    status, _, data = asyncio.run(go())
    assert data["response"]["data"]["statuses"] == ["success"]
    assert last_body(hl_sim)["action"] == {"type": "cancel", "cancels": [{"a": 0, "o": 7}]}


def test_errors_inside_a_200_answer_raise_with_their_data(hl_sim):
    wrong_key = client(hl_sim, private_key="0x" + "11" * 32)
    with pytest.raises(RuntimeError, match="^HTTP request failed with status 200: Hyperliquid API Error: User or API Wallet") as info:
        wrong_key.private_request_json("place_order", ORDER)
    assert info.value.status_code == 200
    assert info.value.response_data["status"] == "err"
    assert ("content-type", "application/json") in info.value.resp_headers

    with pytest.raises(RuntimeError, match="Order has invalid size") as info:
        client(hl_sim).private_request_json("place_order", [p if p[0] != "size" else ("size", "999") for p in ORDER])
    assert info.value.response_data["response"]["data"]["statuses"] == [{"error": "Order has invalid size."}]

    batch = json.dumps([{"product_symbol": "BTC", "isBuy": True, "price": "1", "size": "999", "tif": "Gtc"},
                        {"product_symbol": "BTC", "isBuy": False, "price": "2", "size": "1", "tif": "Alo"}])
    _, _, data = client(hl_sim).private_request_json("place_batch_orders", [("orders", batch)])
    assert data["response"]["data"]["statuses"] == [{"error": "Order has invalid size."}, {"resting": {"oid": 1001}}]


def test_nonces_increase_within_one_millisecond(hl_sim):
    c = client(hl_sim)
    for _ in range(10):
        c.private_request_json("schedule_cancel")
    nonces = [json.loads(r["body"])["nonce"] for r in hl_sim.requests]
    assert nonces == sorted(set(nonces)) and len(nonces) == 10


def test_market_order_prices_from_the_mid(hl_sim):
    client(hl_sim).private_request_json("place_future_market_sell_order", [("product_symbol", '["ETH",1]'), ("size", "1")])
    assert json.loads(hl_sim.requests[0]["body"]) == {"type": "metaAndAssetCtxs"}
    order = last_body(hl_sim)["action"]["orders"][0]
    assert order["p"] == "1172.8" and order["t"] == {"limit": {"tif": "Ioc"}} and order["b"] is False


def test_info_queries_and_product_table(hl_sim):
    c = HyperliquidHttpClient(endpoint=hl_sim.rest_url)
    assert c.public_request_json("get_all_mids")[2] == {"BTC": "65000.5", "ETH": "1234.5678"}
    assert last_body(hl_sim) == {"type": "allMids", "dex": ""}
    assert c.public_request_json("subaccounts", [("user", WALLET)])[2] == []
    table = ProductTable([{"exchange": "hyperliquid", "exchange_symbol": '["PURR/USDC",10000]',
                           "product_symbol": "PURR-USDC-SPOT", "product_type": "spot", "exchange_type": "spot"}])
    c.set_product_table(table)
    c.public_request_json("get_l2book", [("product_symbol", "PURR-USDC-SPOT")])
    assert last_body(hl_sim) == {"type": "l2Book", "coin": "PURR/USDC"}


@pytest.mark.parametrize("method,name,params,exc,text", [
    ("private", "send_usd", [], ValueError, "unsupported Hyperliquid private method: send_usd"),
    ("public", "nope", [], ValueError, "unsupported Hyperliquid public method: nope"),
    ("private", "place_order", [("product_symbol", "BTC-USDC-FUTURE"), ("isBuy", "1"), ("price", "1"), ("size", "1"),
                                ("reduceOnly", "0"), ("tif", "Gtc")], ValueError,
     "cannot safely resolve Hyperliquid asset id for BTC-USDC-FUTURE; load the product table or pass an exchange symbol JSON pair"),
    ("private", "update_leverage", [("product_symbol", "BTC"), ("isCross", "true"), ("leverage", "0")], ValueError,
     "Hyperliquid leverage must be greater than zero"),
])
def test_refusals_send_nothing(hl_sim, method, name, params, exc, text):
    c = client(hl_sim)
    call = c.private_request_json if method == "private" else c.public_request_json
    with pytest.raises(exc) as info:
        call(name, params)
    assert str(info.value) == text
    assert hl_sim.requests == []


def test_raw_requests(hl_sim):
    c = client(hl_sim)
    status, _, data = c.request_raw_json("post", "/info", b'{"type":"meta"}', signed=False)
    assert status == 200 and data["universe"][0]["name"] == "BTC"
    status, _, data = c.request_raw_json("POST", "/exchange", bytearray(b'{"action":{"type":"noop"}}'))
    assert data["status"] == "ok"
    body = last_body(hl_sim)
    assert list(body) == ["action", "nonce", "signature"]
    status, _, data = c.request_raw_json("GET", "/status/500", b"", signed=False)
    assert status == 500 and data == {"error": "status 500"}
    with pytest.raises(RuntimeError, match=r"^HTTP request failed with status 500"):
        HyperliquidHttpClient(endpoint=hl_sim.rest_url + "/status/500").public_request_json("get_meta")
    with pytest.raises(ValueError, match=r"^unsupported Hyperliquid HTTP method: DELETE$"):
        c.request_raw_json("DELETE", "/info", b"")
    with pytest.raises(ValueError, match=r"^unsupported HTTP method: FETCH$"):
        c.request_raw_json("FETCH", "/info", b"")
    with pytest.raises(ValueError, match=r"^Signed request requires Address and Private Key of wallet\.$"):
        HyperliquidHttpClient(endpoint=hl_sim.rest_url).request_raw_json("POST", "/exchange", b'{"action":{}}')
    with pytest.raises(TypeError):
        c.request_raw_json("POST", "/info", '{"type":"meta"}')
    with pytest.raises(TypeError):
        c.public_request_json("get_meta", "dex")
