import asyncio
import hashlib
import hmac
import inspect
import json
import time
from urllib.parse import parse_qsl

import pytest

from checks import expect_error
from sim.base import Reply
from vorn._native import BingxHttpClient, ProductTable

KEY, SECRET = "sim-key", "sim-secret"


def client(sim, **kw):
    return BingxHttpClient(kw.pop("api_key", KEY), kw.pop("api_secret", SECRET), timeout=kw.pop("timeout", 3.0),
                           base_url=kw.pop("base_url", sim.rest_url), **kw)


def last(sim):
    assert sim.requests, "nothing was sent"
    return sim.requests[-1]


def independent_signature(text):
    return hmac.new(SECRET.encode(), text.encode(), hashlib.sha256).hexdigest()


def test_class_signatures():
    assert str(inspect.signature(BingxHttpClient)) == "(api_key=None, api_secret=None, timeout=10.0, base_url=None)"
    sigs = {
        "export_swap_income": "($self, params=None)",
        "set_product_table": "($self, table)",
        "request_raw_json": "($self, method, path, params=None, signed=True, headers=None, json_body=None)",
        "public_request_json": "($self, method_name, params=None)",
        "private_request_json_async": "($self, method_name, params=None)",
    }
    for name, sig in sigs.items():
        assert getattr(BingxHttpClient, name).__text_signature__ == sig
    for bad, exc, text in [(0, ValueError, "HTTP timeout must be a positive finite number."),
                           (float("inf"), ValueError, "HTTP timeout must be a positive finite number."),
                           (None, TypeError, None)]:
        expect_error(lambda: BingxHttpClient(timeout=bad), exc, text)
    BingxHttpClient(timeout=5)


def test_signed_get_with_a_query_that_needs_encoding(bingx_sim):
    before = int(time.time() * 1000)
    status, headers, data = client(bingx_sim).private_request_json(
        "get_spot_order", [("symbol", "BTC-USDT"), ("clientOrderID", "a&b=c d"), ("recvWindow", "5000")])
    assert status == 200 and data["code"] == 0
    req = last(bingx_sim)
    assert (req["method"], req["path"]) == ("GET", "/openApi/spot/v1/trade/query")
    assert req["signature_ok"] is True
    assert req["headers"]["x-bx-apikey"] == KEY
    names = [k for k, _ in req["pairs"]]
    # Sorted by name (capitals first), timestamp among them, signature last.
    assert names == ["clientOrderID", "recvWindow", "symbol", "timestamp", "signature"]
    values = dict(req["pairs"])
    assert values["clientOrderID"] == "a&b=c d"
    assert before <= int(values["timestamp"]) <= int(time.time() * 1000)
    # The signature covers the raw values, checked here with Python's hmac.
    text = f"clientOrderID=a&b=c d&recvWindow=5000&symbol=BTC-USDT&timestamp={values['timestamp']}"
    assert values["signature"] == independent_signature(text)
    assert "a%26b%3Dc" in req["query"]


def test_signed_post_order_and_presets(bingx_sim):
    c = client(bingx_sim)
    _, _, data = c.private_request_json("place_spot_limit_buy_order", [
        ("product_symbol", "BTC-USDT-SPOT"), ("side", "SELL"), ("type_", "MARKET"), ("quantity", "0.5"),
        ("price", "100"), ("clientOrderId", "abc")])
    assert data["data"]["orderId"] == 1730000000000000001
    req = last(bingx_sim)
    assert (req["method"], req["path"], req["body"]) == ("POST", "/openApi/spot/v1/trade/order", "")
    assert req["signature_ok"] is True
    sent = dict(req["pairs"])
    # The preset wins over the caller's side and type; clientOrderId goes out as newClientOrderId.
    assert sent["side"] == "BUY" and sent["type"] == "LIMIT" and sent["symbol"] == "BTC-USDT"
    assert sent["newClientOrderId"] == "abc" and "clientOrderId" not in sent
    assert "timeInForce" not in sent  # spot limit presets fix none

    cases = [
        ("place_swap_limit_order", [("timeInForce", "IOC")], "IOC"),
        ("place_swap_limit_order", [], "GTC"),
        ("place_swap_post_only_order", [], "PostOnly"),
    ]
    for name, extra, tif in cases:
        c.private_request_json(name, [("symbol", "BTC-USDT"), ("side", "buy"), ("quantity", "1"), ("price", "2"),
                                      ("reduceOnly", "True")] + extra)
        sent = dict(last(bingx_sim)["pairs"])
        assert (sent["timeInForce"], sent["type"], sent["side"], sent["reduceOnly"]) == (tif, "LIMIT", "BUY", "true")


def test_json_body_transfer_on_the_wire(bingx_sim):
    client(bingx_sim).private_request_json("transfer_sub_account_internal", [
        ("coin", "USDT"), ("userAccountType", "1"), ("userAccount", "123"), ("amount", "10.5"), ("walletType", "1"),
        ("recvWindow", "5000")])
    req = last(bingx_sim)
    assert (req["method"], req["path"], req["query"]) == ("POST", "/openApi/wallets/v1/capital/subAccountInnerTransfer/apply", "")
    body = json.loads(req["body"], parse_float=str)
    assert list(body) == ["coin", "userAccountType", "userAccount", "amount", "walletType", "recvWindow",
                          "timestamp", "signature"]
    assert body["amount"] == "10.5" and body["walletType"] == 1 and body["userAccount"] == "123"
    assert req["signature_ok"] is True
    text = ("amount=10.5&coin=USDT&recvWindow=5000&timestamp={}&userAccount=123&userAccountType=1&walletType=1"
            .format(body["timestamp"]))
    assert body["signature"] == independent_signature(text)


def test_response_check(bingx_sim):
    c = client(bingx_sim)
    with pytest.raises(RuntimeError) as info:
        c.private_request_json("place_spot_order", [("symbol", "BTC-USDT"), ("side", "BUY"), ("type_", "MARKET"),
                                                    ("quantity", "999")])
    assert str(info.value) == "HTTP request failed with status 200: BingX API Error: [100400] insufficient balance"
    assert not hasattr(info.value, "status_code")
    cases = [
        ((200, [1, 2]), None, [1, 2]),
        ((200, {"code": "0", "data": 1}), None, {"code": "0", "data": 1}),
        ((200, {"code": 5}), "HTTP request failed with status 200: BingX API Error: [5] Unknown error", None),
        ((200, {"code": 0.0, "msg": "x"}), "HTTP request failed with status 200: BingX API Error: [0.0] x", None),
        ((404, {"code": 0}), 'HTTP request failed with status 404: {"code":0}', None),
        ((503, {"code": 7, "msg": "busy"}), "HTTP request failed with status 503: BingX API Error: [7] busy", None),
    ]
    for answer, error, data in cases:
        bingx_sim.forced_answer = answer
        if error:
            with pytest.raises(RuntimeError) as info:
                c.public_request_json("get_ticker")
            assert str(info.value) == error
        else:
            assert c.public_request_json("get_ticker")[2] == data
    bingx_sim.forced_answer = None
    # Not JSON: the decode error, whatever the status.
    for status in (200, 502):
        bingx_sim.forced_reply = Reply(status, b"<html>bad gateway</html>", "text/html")
        with pytest.raises(RuntimeError, match="^failed to decode response: "):
            c.public_request_json("get_ticker")
    bingx_sim.forced_reply = Reply(200, b"", None)
    assert c.public_request_json("get_ticker")[2] == {"code": 0}


def test_each_dispatch_step(bingx_sim):
    c = client(bingx_sim)
    steps = [
        # public: catalogue, endpoint table (with timestamp), market
        ("public", "get_spot_v2_quote_price", [("symbol", "BTC-USDT")], "GET", "/openApi/spot/v2/quote/price", False),
        ("public", "get_coin_swap_contracts", [("product_symbol", "BTC-USD-SWAP")], "GET",
         "/openApi/cswap/v1/market/contracts", False),
        ("public", "get_kline", [("symbol", "BTC-USDT"), ("interval", "1M")], "GET", "/openApi/swap/v3/quote/klines",
         False),
        # private: catalogue, wallet, table, trading controls, account, trading
        ("private", "delete_cswap_v1_trade_all_open_orders", [("all_symbols", "true")], "DELETE",
         "/openApi/cswap/v1/trade/allOpenOrders", True),
        ("private", "create_withdrawal", [("coin", "USDT"), ("address", "T1"), ("amount", "1.5"), ("walletType", "1")],
         "POST", "/openApi/wallets/v1/capital/withdraw/apply", True),
        ("private", "get_deposit_history", [("coin", "USDT")], "GET", "/openApi/api/v3/capital/deposit/hisrec", True),
        ("private", "set_swap_cancel_all_after", [("type_", "CLOSE"), ("timeOut", "30")], "POST",
         "/openApi/swap/v2/trade/cancelAllAfter", True),
        ("private", "get_account_balance", [], "GET", "/openApi/swap/v3/user/balance", True),
        ("private", "get_order_history", [("startTime", "0"), ("endTime", "604800000")], "GET",
         "/openApi/swap/v2/trade/allOrders", True),
    ]
    for side, name, params, method, path, signed in steps:
        call = c.public_request_json if side == "public" else c.private_request_json
        call(name, params)
        req = last(bingx_sim)
        assert (req["method"], req["path"]) == (method, path), name
        assert (req["signature_ok"] is True) == signed, name
    sent = dict(last(bingx_sim)["pairs"])
    assert sent["startTime"] == "0" and sent["endTime"] == "604800000"
    # The table's public row carries a timestamp; the catalogue's does not.
    assert [n for n, _ in bingx_sim.requests[1]["pairs"]] == ["symbol", "timestamp"]
    assert dict(bingx_sim.requests[1]["pairs"])["symbol"] == "BTC-USD"
    assert [n for n, _ in bingx_sim.requests[0]["pairs"]] == ["symbol"]
    assert "all_symbols" not in bingx_sim.requests[3]["query"]
    assert dict(bingx_sim.requests[6]["pairs"])["type"] == "CLOSE"


REFUSALS = [
    ("public", "GET_KLINE", [], "unsupported BingX public method: GET_KLINE"),
    ("private", "no_such_operation", [], "unsupported BingX private method: no_such_operation"),
    ("public", "get_orderbook", [("symbol", "BTC-USDT"), ("limit", "25")], "unsupported BingX swap orderbook limit: 25"),
    ("public", "get_kline", [("symbol", "BTC-USDT"), ("interval", "1H")], "unsupported BingX interval: 1H"),
    ("public", "get_kline", [("symbol", "BTC-USDT"), ("interval", "1m"), ("start_time", "5"), ("end_time", "4")],
     "BingX parameter end_time must be greater than or equal to start_time"),
    ("public", "get_open_interest", [], "missing required parameter: product_symbol or symbol"),
    ("public", "get_spot_server_time", [("x", "1")], "unsupported BingX parameter: x"),
    ("public", "get_spot_orderbook_v2", [("symbol", "BTC-USDT"), ("depth", "0")],
     "BingX parameter depth must be a positive integer"),
    ("public", "get_swap_server_time", [("recvWindow", "1")], "unsupported BingX parameter: recvWindow"),
    ("private", "place_swap_limit_buy_order", [("symbol", "BTC-USDT"), ("quantity", "1")],
     "missing required parameter: positionSide"),
    ("private", "place_spot_order", [("symbol", "BTC-USDT"), ("type", "LIMIT")], "unsupported BingX parameter: type"),
    ("private", "place_spot_order", [("symbol", "BTC-USDT"), ("side", "BUY"), ("type_", "limit"), ("quantity", "1")],
     "unsupported BingX type: limit"),
    ("private", "place_spot_order", [("symbol", "BTC-USDT"), ("side", "BUY"), ("type_", "LIMIT"), ("quantity", "1")],
     "missing required parameter: price"),
    ("private", "place_swap_order", [("symbol", "BTC-USDT"), ("side", "BUY"), ("type_", "LIMIT"), ("quantity", "1"),
                                     ("price", "1"), ("reduceOnly", "false"), ("positionSide", "LONG")],
     "BingX reduceOnly is not accepted in hedge mode"),
    ("private", "get_spot_order_history", [("pageIndex", "200")], "BingX requires pageIndex * pageSize <= 10000"),
    ("private", "set_spot_cancel_all_after", [("type_", "CLOSE"), ("timeOut", "30")],
     "timeOut is only valid for ACTIVATE"),
    ("private", "set_spot_cancel_all_after", [("type_", "ACTIVATE"), ("timeOut", "5")],
     "BingX parameter timeOut must be between 10 and 120"),
    ("private", "get_order_history", [("startTime", "0"), ("endTime", "604800001")],
     "BingX time range between startTime and endTime is too large"),
    ("private", "cancel_spot_batch_orders", [("symbol", "BTC-USDT"), ("clientOrderIDs", "a")],
     "missing required parameter: orderIds"),
    ("private", "cancel_swap_batch_order", [("symbol", "BTC-USDT"), ("clientOrderIdList", "a,b")],
     "BingX: clientOrderIdList must be a JSON array of strings"),
    ("private", "cancel_swap_batch_order", [("symbol", "BTC-USDT"), ("clientOrderIdList", json.dumps(["x"] * 11))],
     "BingX parameter clientOrderIdList must contain between 1 and 10 identifiers"),
    ("private", "replace_swap_batch_orders", [("batchOrders", "[]")], "batchOrders requires a nonempty array"),
    ("private", "replace_swap_batch_orders", [("batchOrders", '[{"recvWindow":1}]')],
     "batch timing belongs on the outer request"),
    ("private", "place_swap_batch_order", [("batchOrders", json.dumps([{"symbol": "A-B", "side": "BUY", "type": "LIMIT"}] * 6))],
     "BingX batch orders must contain between 1 and 5 orders"),
    ("private", "place_swap_batch_order", [("batchOrders", '[{"symbol":"A-B","side":"BUY","type":"LIMIT","quantity":"1e3"}]')],
     "quantity: requires a plain decimal number"),
    ("private", "transfer_master_internal", [("coin", "USDT"), ("userAccountType", "2"), ("userAccount", "1"),
                                             ("amount", "1"), ("walletType", "1")],
     "missing required parameter: callingCode"),
    ("private", "transfer_master_internal", [("coin", "USDT"), ("userAccountType", "4"), ("userAccount", "1"),
                                             ("amount", "1"), ("walletType", "1")],
     "BingX: userAccountType must be 1, 2 or 3"),
    ("private", "create_withdrawal", [("coin", "USDT"), ("address", "x"), ("amount", "1e3"), ("walletType", "1")],
     "BingX: amount requires a positive plain decimal string"),
    ("private", "create_withdrawal", [("coin", "USDT"), ("address", "x"), ("amount", "1"), ("walletType", "1"),
                                      ("withdrawOrderId", "a-b")],
     "BingX: client transfer/withdrawal ID must be alphanumeric and shorter than 100 characters"),
    ("private", "place_swap_twap_order", [("product_symbol", "BTC-USDT"), ("side", "BUY"), ("positionSide", "LONG"),
                                          ("priceType", "constant"), ("priceVariance", "1"), ("triggerPrice", "1"),
                                          ("interval", "10"), ("amountPerOrder", "5"), ("totalAmount", "4")],
     "amountPerOrder must not exceed totalAmount"),
    ("private", "amend_swap_order", [("product_symbol", "BTC-USDT"), ("quantity", "1")],
     "one of orderId, clientOrderId is required"),
    ("private", "get_swap_open_order", [("symbol", "BTC-USDT")], "unsupported BingX parameter: symbol"),
    ("private", "get_fund_flow", [("income_type", "funding_fee")], "unsupported BingX income_type: funding_fee"),
    ("private", "get_asset_transfer_records", [("fromAccount", "a")],
     "BingX requires either transferId or both fromAccount and toAccount"),
    ("private", "get_listen_key", [("x", "1")], "unsupported BingX parameter: x"),
    ("private", "cancel_coin_swap_all_orders", [],
     "cancel_coin_swap_all_orders: provide a symbol, order IDs, or all_symbols=true, exclusively"),
    ("private", "set_swap_asset_mode", [("assetMode", "singleAssetMode")], "set_swap_asset_mode: confirm=true is required"),
    ("private", "delete_cswap_v1_trade_all_open_orders", [("symbol", "BTC-USD"), ("all_symbols", "true")],
     "BingX: provide a symbol or all_symbols=true exclusively"),
    ("private", "get_agent_v1_account_superior_check", [("uid", " ")], "BingX: uid cannot be empty"),
    ("private", "get_agent_v1_account_superior_check", [], "BingX: uid is required"),
    ("private", "get_coin_swap_leverage", [("product_symbol", "BTC-USDT-SWAP")], "BingX: Coin-M requires a BASE-USD symbol"),
    ("private", "get_coin_swap_order_history", [("limit", "1"), ("limit", "2")], "BingX: duplicate parameter"),
    ("private", "set_coin_swap_leverage", [("product_symbol", "BTC-USD"), ("side", "BUY"), ("leverage", "2")],
     "unsupported BingX side: BUY"),
    ("private", "create_sub_account", [("subAccountString", "abcdef1")[0:2]] if False else [("subAccountString", "1abcdefg")],
     "BingX: subAccountString must start with a letter, contain a digit, and exceed six characters"),
    ("private", "place_spot_oco", [("product_symbol", "BTC-USDT"), ("side", "SELL"), ("quantity", "1"),
                                   ("limitPrice", "100"), ("triggerPrice", "100"), ("orderPrice", "99")],
     "BingX: OCO limit and trigger prices are reversed"),
    ("private", "place_coin_swap_order", [("product_symbol", "BTC-USD"), ("side", "BUY"), ("type_", "STOP_MARKET"),
                                          ("quantity", "1"), ("stopPrice", "1"),
                                          ("takeProfit", '{"type":"TAKE_PROFIT_MARKET","stopPrice":"2"}')],
     "BingX: attached TP/SL requires LIMIT or MARKET"),
    ("private", "create_sub_account_api_key", [("subUid", "1"), ("note", "n"), ("permissions", "[1,6]")],
     "BingX: unsupported API permission code"),
]


@pytest.mark.parametrize("side, name, params, text", REFUSALS, ids=[f"{r[1]}-{i}" for i, r in enumerate(REFUSALS)])
def test_refusals_send_nothing(bingx_sim, side, name, params, text):
    c = client(bingx_sim)
    call = c.public_request_json if side == "public" else c.private_request_json
    with pytest.raises(ValueError) as info:
        call(name, params)
    assert str(info.value) == text
    assert bingx_sim.requests == []


def test_repeated_names_are_refused_before_anything_is_sent(bingx_sim):
    # Every check reads the first pair of a name; a repeat would be signed and sent.
    c = client(bingx_sim)
    cases = [
        ("transfer_sub_account_internal", [("coin", "USDT"), ("userAccountType", "1"), ("userAccount", "1"),
                                           ("amount", "1"), ("walletType", "1"), ("amount", "-5")], "amount"),
        ("create_withdrawal", [("coin", "USDT"), ("address", "x"), ("amount", "1"), ("walletType", "1"),
                               ("address", "y")], "address"),
        ("place_spot_order", [("symbol", "BTC-USDT"), ("side", "BUY"), ("type_", "MARKET"), ("quantity", "1"),
                              ("quantity", "1000")], "quantity"),
        ("get_spot_v2_quote_price", [("symbol", "A-B"), ("symbol", "C-D")], "symbol"),
    ]
    for name, params, dup in cases:
        call = c.public_request_json if name.startswith("get_spot_v2") else c.private_request_json
        with pytest.raises(ValueError) as info:
            call(name, params)
        assert str(info.value) == f"duplicate BingX parameter: {dup}"
    with pytest.raises(ValueError) as info:
        c.export_swap_income([("limit", "10"), ("limit", "5000")])
    assert str(info.value) == "duplicate BingX parameter: limit"
    assert bingx_sim.requests == []


def test_batches_are_normalised(bingx_sim):
    c = client(bingx_sim)
    order = {"symbol": "BTC-USDT", "side": "BUY", "type": "LIMIT", "quantity": "0.010", "price": "50000",
             "takeProfit": {"type": "TAKE_PROFIT_MARKET", "stopPrice": "52000"}, "stopLoss": ""}
    c.private_request_json("place_swap_batch_order", [("batchOrders", json.dumps(order and [order]))])
    sent = dict(last(bingx_sim)["pairs"])
    assert sent["batchOrders"] == ('[{"symbol":"BTC-USDT","side":"BUY","type":"LIMIT","quantity":0.010,'
                                   '"price":50000,"takeProfit":"{\\"type\\":\\"TAKE_PROFIT_MARKET\\",'
                                   '\\"stopPrice\\":52000}"}]')
    replace = [{"symbol": "BTC-USDT", "type": "LIMIT", "side": "buy", "positionSide": "BOTH", "orderId": 7,
                "cancelReplaceMode": "STOP_ON_FAILURE", "quantity": 0.50, "price": "100", "reduceOnly": True}]
    c.private_request_json("replace_swap_batch_orders", [("batchOrders", json.dumps(replace).replace("0.5", "0.50")),
                                                         ("recvWindow", "5000")])
    sent = dict(last(bingx_sim)["pairs"])
    assert sent["recvWindow"] == "5000"
    assert sent["batchOrders"] == ('[{"quantity":0.50,"price":100,"reduceOnly":"true","symbol":"BTC-USDT",'
                                   '"cancelReplaceMode":"STOP_ON_FAILURE","type":"LIMIT","side":"BUY",'
                                   '"positionSide":"BOTH","cancelOrderId":"7"}]')


def test_product_symbols_with_and_without_a_table(bingx_sim):
    c = client(bingx_sim)
    c.public_request_json("get_swap_book_ticker", [("product_symbol", "ETH-USDT-SWAP")])
    assert dict(last(bingx_sim)["pairs"])["symbol"] == "ETH-USDT"
    table = ProductTable([{"exchange": "bingx", "exchange_symbol": "1000PEPE-USDT", "product_symbol": "PEPE-USDT-SWAP",
                           "product_type": "swap", "exchange_type": "swap"}])
    c.set_product_table(table)
    c.public_request_json("get_swap_book_ticker", [("symbol", "PEPE-USDT-SWAP"), ("product_symbol", "PEPE-USDT-SWAP")])
    assert dict(last(bingx_sim)["pairs"])["symbol"] == "1000PEPE-USDT"
    with pytest.raises(ValueError, match="^Not exist exchange_symbol for product_symbol: DOGE-USDT-SWAP"):
        c.public_request_json("get_swap_book_ticker", [("product_symbol", "DOGE-USDT-SWAP")])
    # Two pieces never go through the table.
    c.public_request_json("get_swap_book_ticker", [("product_symbol", "DOGE-USDT")])
    assert dict(last(bingx_sim)["pairs"])["symbol"] == "DOGE-USDT"


def test_async_results_and_errors(bingx_sim):
    c = client(bingx_sim)

    async def run():
        ok = await c.private_request_json_async("get_account_uid", [])
        with pytest.raises(ValueError):
            await c.private_request_json_async("get_account_uid", [("recvWindow", "0")])
        raw = await c.request_raw_json_async("GET", "/status/404", signed=False)
        exported = await c.export_swap_income_async()
        return ok, raw, exported

    ok, raw, exported = asyncio.run(run())
    assert ok[0] == 200 and ok[2]["code"] == 0
    assert raw[0] == 404 and raw[2] == {"status": 404}
    assert exported.startswith(b"PK\x03\x04")
    with pytest.raises(ValueError):
        c.request_raw_json_async("GET", "/x", json_body=b"{bad")  # raised at the call, before any awaitable


def test_raw_requests(bingx_sim):
    c = client(bingx_sim)
    status, _, data = c.request_raw_json("post", "/openApi/any", [("b", "2"), ("a", "1")],
                                         headers={"X-Extra": "1"}, json_body=b'{"orders":[1,"a",true]}')
    req = last(bingx_sim)
    assert status == 200 and req["method"] == "POST" and req["headers"]["x-extra"] == "1"
    body = json.loads(req["body"])
    assert list(body) == ["orders", "a", "b", "timestamp", "signature"]
    assert req["signature_ok"] is True
    # A BingX error code is not raised by a raw request.
    bingx_sim.forced_answer = (200, {"code": 100400, "msg": "no"})
    assert c.request_raw_json("GET", "/x", signed=False)[2] == {"code": 100400, "msg": "no"}
    bingx_sim.forced_answer = None
    assert c.request_raw_json("GET", "/x/empty", signed=False)[2] is None
    for exc, call, text in [
        (ValueError, lambda: c.request_raw_json("HEAD", "/x"), "unsupported HTTP method: HEAD"),
        (ValueError, lambda: BingxHttpClient(KEY, base_url=bingx_sim.rest_url).request_raw_json("GET", "/x"),
         "signed request requires credentials"),
        (ValueError, lambda: c.request_raw_json("POST", "/x", json_body=b"[1]"), "BingX JSON body must be an object"),
        (ValueError, lambda: c.request_raw_json("POST", "/x", [("a", "1")], json_body=b'{"a":1}'),
         "duplicate BingX body/query field"),
        (ValueError, lambda: c.request_raw_json("POST", "/x", json_body=b'{"timestamp":1}'),
         "BingX timestamp and signature are generated by the signer"),
        (TypeError, lambda: c.request_raw_json("GET", "/x", "a=1"), None),
        (RuntimeError, lambda: c.request_raw_json("GET", "/html", signed=False), None),
    ]:
        expect_error(call, exc, text)


def test_listen_key_operations(bingx_sim):
    c = client(bingx_sim)
    _, _, data = c.private_request_json("get_listen_key")
    req = last(bingx_sim)
    assert data == {"listenKey": "lk-1"} and req["method"] == "POST" and req["query"] == ""
    assert req["headers"]["x-bx-apikey"] == KEY and req["signature_ok"] is None
    c.private_request_json("keep_alive_listen_key", [("listen_key", "lk-1")])
    c.private_request_json("close_listen_key", [("listen_key", "lk-1")])
    assert [(r["method"], dict(r["pairs"])["listenKey"], r["signature_ok"]) for r in bingx_sim.requests[1:]] == [
        ("PUT", "lk-1", True), ("DELETE", "lk-1", True)]
    with pytest.raises(ValueError) as info:
        BingxHttpClient(base_url=bingx_sim.rest_url).private_request_json("get_listen_key")
    assert str(info.value) == "BingX API key is required for this request."


def test_income_export(bingx_sim):
    c = client(bingx_sim)
    data = c.export_swap_income([("product_symbol", "BTC-USDT-SWAP"), ("incomeType", "FUNDING_FEE"),
                                 ("startTime", "1"), ("endTime", "1")])
    assert data == bingx_sim.export_reply[2]
    req = last(bingx_sim)
    assert req["path"] == "/openApi/swap/v2/user/income/export" and req["signature_ok"] is True
    assert [n for n, _ in req["pairs"]] == ["endTime", "incomeType", "startTime", "symbol", "timestamp", "signature"]
    assert dict(req["pairs"])["symbol"] == "BTC-USDT"
    cases = [
        ((200, "application/json", b'{"code":0}'), "failed to decode response: BingX income export returned JSON "
                                                  "instead of an Excel file"),
        ((200, "application/json", b""), "failed to decode response: BingX income export returned JSON instead of "
                                         "an Excel file"),
        ((200, None, b"  {\"code\":80012,\"msg\":\"busy\"}"), "HTTP request failed with status 200: BingX API "
                                                              "Error: [80012] busy"),
        ((200, None, b""), "failed to decode response: BingX income export returned an empty file"),
        ((500, None, b"oops"), "HTTP request failed with status 500: oops"),
    ]
    for reply, text in cases:
        bingx_sim.export_reply = reply
        with pytest.raises(RuntimeError) as info:
            c.export_swap_income()
        assert str(info.value) == text
    bingx_sim.export_reply = (200, "text/plain", b"[1,2]")
    assert c.export_swap_income() == b"[1,2]"
    for params, text in [([("symbol", "X")], "unsupported BingX parameter: symbol"),
                         ([("incomeType", "realized_pnl")], "unsupported BingX incomeType: realized_pnl"),
                         ([("startTime", "5"), ("endTime", "4")],
                          "BingX parameter endTime must be greater than or equal to startTime")]:
        with pytest.raises(ValueError) as info:
            c.export_swap_income(params)
        assert str(info.value) == text
