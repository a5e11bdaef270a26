"""BackpackHttpClient against the simulated exchange, which checks every
Ed25519 signature with the account's public key over the request as it
arrived."""

import asyncio
import base64
import json

import pytest

from checks import expect_unsent_refusal
from sim.backpack_server import API_KEY, SECRET
from vorn import BackpackHttpClient, ProductTable

LIMIT = [("product_symbol", "SOL-USDC-SWAP"), ("side", "Bid"), ("quantity", "0.5"), ("price", "142.25"),
         ("clientId", "42")]


def client(sim, **kw):
    kw.setdefault("api_key", API_KEY)
    kw.setdefault("api_secret", SECRET)
    return BackpackHttpClient(base_url=sim.rest_url, **kw)


def last(sim):
    return sim.requests[-1]


def test_constructor_and_signatures():
    assert BackpackHttpClient.__text_signature__ == "(api_key=None, api_secret=None, window=5000, timeout=10.0, base_url=None)"
    assert BackpackHttpClient.request_raw_json.__text_signature__ == (
        "($self, method, path, params=None, body=None, signed=False, instruction=None, signature_payload=None, "
        "headers=None)")
    BackpackHttpClient()
    BackpackHttpClient(api_key="k", api_secret=SECRET, window=0)
    for timeout in (0, -1.0, float("nan"), float("inf")):
        with pytest.raises(ValueError, match=r"^HTTP timeout must be a positive finite number\.$"):
            BackpackHttpClient(api_key="k", timeout=timeout)
    for kw, text in [
        ({"window": 60001}, "Backpack X-Window must not exceed 60000 milliseconds"),
        ({"api_key": "k"}, "Backpack api_key and api_secret must be provided together"),
        ({"api_key": " ", "api_secret": SECRET}, "Backpack api_key and api_secret must not be empty"),
        # The reason names only where the secret is bad, never a character of it.
        ({"api_key": "k", "api_secret": "Q" + SECRET[1:20] + "!" + SECRET[21:]},
         "invalid Backpack API secret: Invalid symbol at offset 20."),
        ({"api_key": "k", "api_secret": base64.b64encode(bytes(31)).decode()},
         "Backpack API secret must decode to 32 bytes, got 31"),
    ]:
        with pytest.raises(ValueError) as info:
            BackpackHttpClient(**kw)
        assert str(info.value) == text
    for kw in ({"window": None}, {"timeout": None}, {"api_key": 5}, {"window": "5"}):
        with pytest.raises(TypeError):
            BackpackHttpClient(**kw)
    with pytest.raises(OverflowError):
        BackpackHttpClient(window=-1)


def test_signed_order_sync_and_async_reach_the_exchange_signed(bp_sim):
    c = client(bp_sim)
    status, headers, data = c.private_request_json("place_limit_order", LIMIT)
    assert status == 200 and headers["content-type"] == "application/json"
    assert data["status"] == "New" and data["symbol"] == "SOL_USDC_PERP" and data["clientId"] == 42
    req = last(bp_sim)
    assert (req["method"], req["target"], req["signature_ok"]) == ("POST", "/api/v1/order", True)
    assert json.loads(req["body"]) == {"side": "Bid", "quantity": "0.5", "price": "142.25", "clientId": 42,
                                       "symbol": "SOL_USDC_PERP", "orderType": "Limit", "timeInForce": "GTC"}
    assert req["headers"]["x-api-key"] == API_KEY and req["headers"]["x-window"] == "5000"

    async def go():
        return await c.private_request_json_async("get_order_history", [("marketType", "PERP"), ("strategyId", "a b&c"),
                                                                        ("marketType", "SPOT")])

    status, _, data = asyncio.run(go())
    assert status == 200 and data == []
    req = last(bp_sim)
    assert req["target"] == "/wapi/v1/history/orders?marketType=PERP&strategyId=a+b%26c&marketType=SPOT"
    assert req["signature_ok"] is True


def test_rejections_raise_with_their_data(bp_sim):
    with pytest.raises(RuntimeError, match=r'^HTTP request failed with status 400: {"code":"INSUFFICIENT_FUNDS"') as info:
        client(bp_sim).private_request_json("place_limit_order", [p if p[0] != "quantity" else ("quantity", "999") for p in LIMIT])
    assert info.value.status_code == 400
    assert info.value.response_data == {"code": "INSUFFICIENT_FUNDS", "message": "Insufficient funds"}
    assert ("content-type", "application/json") in info.value.resp_headers

    other = base64.b64encode(bytes(range(32))).decode()
    with pytest.raises(RuntimeError, match="^HTTP request failed with status 401") as info:
        async def balances():
            return await client(bp_sim, api_secret=other).private_request_json_async("get_balances")

        asyncio.run(balances())
    assert info.value.response_data["code"] == "UNAUTHORIZED"
    assert last(bp_sim)["signature_ok"] is False

    with pytest.raises(RuntimeError, match='^HTTP request failed with status 502: {"status":502}$') as info:
        BackpackHttpClient(base_url=bp_sim.rest_url + "/status/502").public_request_json("get_markets")
    assert info.value.status_code == 502 and info.value.response_data == {"status": 502}


def test_public_requests_need_no_credentials(bp_sim):
    c = BackpackHttpClient(base_url=bp_sim.rest_url)
    assert [m["symbol"] for m in c.public_request_json("get_markets", [("marketType", "SPOT"), ("marketType", "PERP")])[2]] == \
        ["SOL_USDC", "SOL_USDC_PERP"]
    assert last(bp_sim)["target"] == "/api/v1/markets?marketType=SPOT&marketType=PERP"
    assert "x-signature" not in last(bp_sim)["headers"]
    _, _, data = c.public_request_json("get_rfq_constraints", [("product_symbol", "BTC-USDC-RFQ"), ("sessionName", "day")])
    assert data == {"asset": "BTC", "symbol": "BTC_USDC_RFQ", "session": {"name": "Day", "minQuantity": "0.001", "stepSize": "0.001"}}
    with pytest.raises(ValueError, match=r"^Signed Backpack requests require api_key and api_secret\.$"):
        c.private_request_json("get_account")
    assert [r["path"] for r in bp_sim.requests] == ["/api/v1/markets", "/api/v1/securities"]


@pytest.mark.parametrize("kind,name,params,text", [
    ("private", "get_orders", [], "unsupported Backpack private method: get_orders"),
    ("public", "execute_borrow_lend", [], "unsupported Backpack public method: execute_borrow_lend"),
    ("public", "ping", [("x", "1")], "unsupported Backpack parameter: x"),
    ("private", "place_order", LIMIT + [("orderType", "limit")], "invalid Backpack orderType: limit"),
    ("private", "place_limit_order", LIMIT + [("orderType", "Limit")], "unsupported Backpack parameter: orderType"),
    ("private", "place_limit_order", [p if p[0] != "price" else ("price", "1e2") for p in LIMIT],
     "price requires a plain decimal string"),
    ("private", "place_market_order", [("symbol", "S_U"), ("side", "Ask"), ("quantity", "1"), ("quoteQuantity", "1")],
     "specify exactly one of quantity or quoteQuantity"),
    ("private", "place_batch_orders", [("orders", "[]")], "Backpack batch orders must contain between 1 and 50 orders"),
    ("private", "cancel_open_strategies", [("all_symbols", "yes")], "all_symbols: must be a single boolean"),
    ("private", "update_account", [], "Backpack update_account requires at least one setting"),
    # Without a product table only the documented forms are read: a dated
    # future is not traded as the perpetual.
    ("private", "place_limit_order", [p if p[0] != "product_symbol" else ("product_symbol", "BTC-USDC-FUTURES") for p in LIMIT],
     "unsupported Backpack product symbol BTC-USDC-FUTURES without a product table; use BASE-QUOTE-SPOT, "
     "BASE-QUOTE-SWAP, BASE-QUOTE-PERP or BASE-QUOTE-RFQ, an exchange symbol, or set a product table"),
])
def test_refusals_send_nothing(bp_sim, kind, name, params, text):
    c = client(bp_sim)
    call = c.private_request_json if kind == "private" else c.public_request_json
    with pytest.raises(ValueError) as info:
        call(name, params)
    assert str(info.value) == text
    assert bp_sim.requests == []


LIMIT_AT = [p for p in LIMIT if p[0] != "price"]
STRATEGY = [("product_symbol", "SOL-USDC-SWAP"), ("strategyType", "Scheduled"), ("side", "Bid"), ("quantity", "1"),
            ("duration", "60"), ("interval", "10")]


@pytest.mark.parametrize("name, params, sent, text", [
    # Prices and quantities only need to be plain decimals here: zero is the
    # exchange's to judge.
    ("place_limit_order", LIMIT_AT + [("price", "0")], {"price": "0"}, None),
    ("place_market_order", [("symbol", "SOL_USDC"), ("side", "Ask"), ("quantity", "0"), ("triggerPrice", "0")],
     {"quantity": "0", "triggerPrice": "0"}, None),
    ("place_order", LIMIT + [("orderType", "Limit"), ("stopLossTriggerPrice", "0"), ("slippageTolerance", "0")],
     {"stopLossTriggerPrice": "0", "slippageTolerance": "0"}, None),
    ("place_batch_orders", [("orders", json.dumps([{"symbol": "SOL_USDC", "side": "Bid", "orderType": "Limit",
                                                     "quantity": "0", "price": "0.0"}]))],
     [{"symbol": "SOL_USDC", "side": "Bid", "orderType": "Limit", "quantity": "0", "price": "0.0"}], None),
    ("submit_rfq", [("symbol", "SOL_USDC_RFQ"), ("side", "Bid"), ("quantity", "0"), ("price", "0"),
                    ("executionMode", "Immediate")], {"quantity": "0", "price": "0"}, None),
    ("get_max_order_quantity", [("symbol", "SOL_USDC"), ("side", "Bid"), ("price", "0")], "price=0", None),
    # What stays refused: the forms that are no decimal at all, and a zero
    # trigger percentage.
    ("place_limit_order", LIMIT_AT + [("price", "-1")], None, "price requires a plain decimal string"),
    ("place_order", LIMIT + [("orderType", "Limit"), ("triggerQuantity", "0%")], None,
     "triggerQuantity must be a positive plain decimal string"),
    # A family's own rule keeps its own text.
    ("create_strategy", STRATEGY + [("price", "0")], None,
     "Backpack strategy: quantity, price and slippageTolerance must be positive decimals"),
])
def test_decimal_rules_of_the_order_families(bp_sim, name, params, sent, text):
    c = client(bp_sim)
    if text is not None:
        expect_unsent_refusal(bp_sim, lambda: c.private_request_json(name, params), text)
        return
    c.private_request_json(name, params)
    req = last(bp_sim)
    assert req["signature_ok"] is True
    if isinstance(sent, str):
        assert sent in req["target"].split("?", 1)[1].split("&")
    elif isinstance(sent, list):
        assert json.loads(req["body"]) == sent
    else:
        body = json.loads(req["body"])
        assert {k: body[k] for k in sent} == sent


def test_batch_of_fifty_and_the_product_table(bp_sim):
    c = client(bp_sim)
    orders = [{"product_symbol": "SOL-USDC-SWAP", "side": "Bid", "orderType": "Limit", "quantity": "1", "price": str(100 + i)}
              for i in range(50)]
    _, _, data = c.private_request_json("place_batch_orders", [("orders", json.dumps(orders)), ("brokerId", "3")])
    assert len(data) == 50 and {d["symbol"] for d in data} == {"SOL_USDC_PERP"}
    req = last(bp_sim)
    assert req["signature_ok"] is True and req["headers"]["x-broker-id"] == "3"
    with pytest.raises(ValueError, match="^Backpack batch orders must contain between 1 and 50 orders$"):
        c.private_request_json("place_batch_orders", [("orders", json.dumps(orders + orders[:1]))])

    table = ProductTable([{"exchange": "backpack", "exchange_symbol": "BTC_USDC_20261225",
                           "product_symbol": "BTC-USDC-FUTURES", "product_type": "futures", "exchange_type": "DATED"}])
    c.set_product_table(table)
    c.private_request_json("cancel_open_orders", [("product_symbol", "BTC-USDC-FUTURES")])
    assert json.loads(last(bp_sim)["body"]) == {"symbol": "BTC_USDC_20261225"}
    with pytest.raises(ValueError, match="^Not exist exchange_symbol for product_symbol: SOL-USDC-SWAP, exchange: backpack"):
        c.private_request_json("place_limit_order", LIMIT)
    with pytest.raises(TypeError):
        c.set_product_table({"exchange": "backpack"})


def test_withdrawal_signs_without_the_recipient(bp_sim):
    client(bp_sim).private_request_json("create_withdrawal", [
        ("address", "9xQeWvG816bUx9EPjHmaT23yvVM2ZWbrrpZb9PusVFin"), ("blockchain", "Solana"), ("quantity", "25"),
        ("symbol", "USDC"), ("recipientInformation", '{"withdrawal_address_id": 7, "sanctions_representation": true}')])
    req = last(bp_sim)
    assert req["signature_ok"] is True and req["instruction"] == "withdraw"
    assert json.loads(req["body"])["recipientInformation"] == {"withdrawal_address_id": 7, "sanctions_representation": True}


def test_raw_requests(bp_sim):
    c = client(bp_sim)
    status, _, data = c.request_raw_json("get", "/api/v1/markets")
    assert status == 200 and data[0]["symbol"] == "SOL_USDC"
    status, _, data = c.request_raw_json("GET", "/api/v1/capital", signed=True, instruction="balanceQuery")
    assert data["USDC"]["available"] == "1000.5" and last(bp_sim)["signature_ok"] is True
    body = b'[{"symbol":"SOL_USDC","side":"Bid","orderType":"Limit","quantity":"1","price":"1"}]'
    status, _, data = c.request_raw_json(
        "POST", "/api/v1/orders", body=bytearray(body), signed=True, instruction="orderExecute",
        signature_payload=[[("symbol", "SOL_USDC"), ("side", "Bid"), ("orderType", "Limit"), ("quantity", "1"), ("price", "1")]],
        headers={"X-Broker-ID": "1"})
    assert status == 200 and last(bp_sim)["signature_ok"] is True and last(bp_sim)["body"] == body.decode()
    assert last(bp_sim)["headers"]["x-broker-id"] == "1"
    # Every status comes back as it is.
    assert c.request_raw_json("GET", "/status/404")[0:3:2] == (404, {"status": 404})
    assert c.request_raw_json("GET", "/x/empty")[2] is None
    with pytest.raises(RuntimeError):
        c.request_raw_json("GET", "/html")

    with pytest.raises(ValueError, match=r"^unsupported HTTP method: TRACE$"):
        c.request_raw_json_async("TRACE", "/")
    with pytest.raises(ValueError, match=r"^unsupported Backpack HTTP method: PUT$"):
        c.request_raw_json("PUT", "/api/v1/order")
    # Nothing the caller gives is dropped on the way.
    with pytest.raises(ValueError, match=r"^Backpack sends params only with GET; put the fields of a POST request in its body$"):
        c.request_raw_json("POST", "/api/v1/order", [("symbol", "SOL_USDC")])
    with pytest.raises(ValueError, match=r"^Backpack GET requests carry no body; pass the query as params$"):
        c.request_raw_json("GET", "/api/v1/markets", body=b"{}")
    with pytest.raises(ValueError, match=r"^Signed Backpack requests require an instruction\.$"):
        c.request_raw_json("GET", "/api/v1/capital", signed=True)
    with pytest.raises(ValueError, match=r"^invalid header name "):
        c.request_raw_json("GET", "/api/v1/markets", headers={"bad name": "1"})
    for kw in ({"params": "a=1"}, {"params": [["a", "1"]]}, {"body": "{}"}, {"signed": None},
               {"signature_payload": "a"}, {"signature_payload": ["a"]}, {"signature_payload": [[["a", "1"]]]},
               {"headers": [("a", "1")]}):
        with pytest.raises(TypeError):
            c.request_raw_json("GET", "/api/v1/markets", **kw)
    assert len(bp_sim.requests) == 6
