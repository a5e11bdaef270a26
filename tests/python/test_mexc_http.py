import asyncio
import hashlib
import hmac
import inspect
import time

import pytest

from checks import expect_error, expect_unsent_refusal
from sim.mexc_server import API_KEY, API_SECRET
from vorn._native import MexcHttpClient, ProductTable


def client(sim, **kw):
    return MexcHttpClient(API_KEY, API_SECRET, timeout=kw.pop("timeout", 2.0), base_url=sim.rest_url,
                          contract_base_url=sim.rest_url, **kw)


def signed(sim):
    """The recorded requests other than the server-time fetch."""
    return [r for r in sim.requests if r["path"] != "/api/v3/time"]


def test_signatures_and_docstrings():
    assert str(inspect.signature(MexcHttpClient)) == (
        "(api_key=None, api_secret=None, timeout=10.0, base_url=None, contract_base_url=None)")
    for name in ("request_raw_json", "request_raw_json_async"):
        assert getattr(MexcHttpClient, name).__text_signature__ == (
            "($self, method, api, path, params=None, body=None, signed=True)")
    for name in ("public_request_json", "private_request_json_async"):
        assert getattr(MexcHttpClient, name).__text_signature__ == "($self, method_name, params=None)"
    assert MexcHttpClient.__doc__ == ""


@pytest.mark.parametrize("kwargs, exc, text", [
    ({"timeout": 0}, ValueError, "HTTP timeout must be a positive finite number."),
    ({"timeout": float("inf")}, ValueError, "HTTP timeout must be a positive finite number."),
    ({"timeout": None}, TypeError, None),
    ({"api_key": 5}, TypeError, None),
    ({"contract_base_url": b"x"}, TypeError, None),
])
def test_constructor_errors(kwargs, exc, text):
    expect_error(lambda: MexcHttpClient(**kwargs), exc, text)


def test_signed_spot_order_on_the_wire_with_the_server_time(mexc_sim):
    mexc_sim.server_time_shift_ms = -3_600_000  # the exchange's clock one hour behind
    c = client(mexc_sim)
    before = int(time.time() * 1000)
    status, headers, data = c.private_request_json("place_spot_limit_buy_order", [
        ("product_symbol", "BTC-USDT-SPOT"), ("side", "SELL"), ("quantity", "1.5"), ("price", "60000"),
        ("newClientOrderId", "a b/c&d")])
    assert status == 200 and data["orderId"] == "C02__443776347957968896"
    c.private_request_json("get_spot_order", [("symbol", "BTCUSDT"), ("origClientOrderId", "x y=z")])
    time_fetch, order, query = mexc_sim.requests
    assert (time_fetch["method"], time_fetch["path"], time_fetch["query"]) == ("GET", "/api/v3/time", "")
    assert "content-type" not in time_fetch["headers"]
    assert (order["method"], order["path"], order["body"]) == ("POST", "/api/v3/order", "")
    assert order["signature_ok"] is True and query["signature_ok"] is True
    assert order["headers"]["x-mexc-apikey"] == API_KEY
    assert order["headers"]["content-type"] == "application/json"
    assert order["query"].startswith(
        "symbol=BTCUSDT&side=BUY&type=LIMIT&quantity=1.5&price=60000&newClientOrderId=a+b%2Fc%26d&timestamp=")
    stamp = int(dict(order["params"])["timestamp"])
    assert before - 3_600_000 - 5_000 <= stamp <= int(time.time() * 1000) - 3_600_000 + 5_000
    # The signature is the hex HMAC of everything before it, as Python's hmac makes it.
    head, _, signature = order["query"].rpartition("&signature=")
    assert signature == hmac.new(API_SECRET.encode(), head.encode(), hashlib.sha256).hexdigest()
    assert (query["method"], query["path"]) == ("GET", "/api/v3/order")
    assert query["params"][:2] == [("origClientOrderId", "x y=z"), ("symbol", "BTCUSDT")]
    assert query["query"].startswith("origClientOrderId=x+y%3Dz&symbol=BTCUSDT&timestamp=")


def test_signed_contract_requests_on_the_wire(mexc_sim):
    c = client(mexc_sim)
    status, _, data = c.private_request_json("place_contract_limit_order", [
        ("product_symbol", "BTC-USDT-SWAP"), ("side", "1"), ("openType", "1"), ("vol", "2"), ("price", "100.5"),
        ("leverage", "20"), ("reduceOnly", "false")])
    assert data["data"]["orderId"] == "739113577038255616"
    c.private_request_json("get_contract_history_orders", [("symbol", "ETH_USDT"), ("states", "3"), ("page_size", "50")])
    post, get = mexc_sim.requests
    assert all(r["signature_ok"] is True for r in (post, get))
    assert (post["method"], post["path"], post["query"]) == ("POST", "/api/v1/private/order/create", "")
    # The fixed type goes after the symbol when the caller gave none.
    assert post["body"] == ('{"side":1,"openType":1,"vol":2,"price":"100.5","leverage":20,'
                            '"reduceOnly":false,"symbol":"BTC_USDT","type":1}')
    assert post["headers"]["apikey"] == API_KEY
    assert abs(int(post["headers"]["request-time"]) - time.time() * 1000) < 10_000
    assert (get["method"], get["path"]) == ("GET", "/api/v1/private/order/list/history_orders")
    assert get["query"] == "page_num=1&page_size=50&states=3&symbol=ETH_USDT"  # sorted, as signed
    text = API_KEY + get["headers"]["request-time"] + get["query"]
    assert get["headers"]["signature"] == hmac.new(API_SECRET.encode(), text.encode(), hashlib.sha256).hexdigest()


def test_public_operations_are_unsigned(mexc_sim):
    c = MexcHttpClient(base_url=mexc_sim.rest_url, contract_base_url=mexc_sim.rest_url)
    c.public_request_json("get_spot_orderbook", [("product_symbol", "ETH-USDT-SPOT"), ("limit", "5")])
    c.public_request_json("get_contract_depth", [("product_symbol", "BTC-USDT-SWAP")])
    c.public_request_json("get_contract_kline", [("symbol", "BTC_USDT")])
    c.public_request_json("get_contract_depth_commits", [("symbol", "BTC_USDT"), ("limit", "20")])
    c.public_request_json("get_spot_ticker_24hr")
    got = [(r["path"], r["query"], r["signature_ok"]) for r in mexc_sim.requests]
    assert got == [
        ("/api/v3/depth", "symbol=ETHUSDT&limit=5", None),
        ("/api/v1/contract/depth/BTC_USDT", "", None),
        ("/api/v1/contract/kline/BTC_USDT", "interval=Min1", None),
        ("/api/v1/contract/depth_commits/BTC_USDT/20", "", None),
        ("/api/v3/ticker/24hr", "", None),
    ]


@pytest.mark.parametrize("road, name, params, text", [
    ("public", "get_spot_depth", [], "unsupported MEXC public method: get_spot_depth"),
    ("private", "Get_Spot_Account", [], "unsupported MEXC private method: Get_Spot_Account"),
    ("public", "ping", [("recvWindow", "5")], "unsupported MEXC parameter: recvWindow"),
    ("public", "get_spot_klines", [("symbol", "BTCUSDT")], "missing required parameter: interval"),
    ("public", "get_spot_klines", [("symbol", "BTCUSDT"), ("interval", "1h")], "unsupported MEXC interval: 1h"),
    ("public", "get_spot_klines", [("symbol", "BTCUSDT"), ("interval", "1m"), ("limit", "501")],
     "MEXC parameter limit must be between 1 and 500"),
    ("public", "get_announcements", [("limit", "7")], "announcement limit must be a multiple of 5"),
    ("public", "create_spot_listen_key", [], "unsupported MEXC public method: create_spot_listen_key"),
    ("private", "get_announcements", [], "unsupported MEXC private method: get_announcements"),
    ("public", "get_spot_exchange_info", [("symbols", "A"), ("product_symbol", "B")],
     "MEXC exchangeInfo accepts either symbol or symbols, not both"),
    ("private", "get_spot_account", [("recvWindow", "0")], "MEXC parameter recvWindow must be between 1 and 60000"),
    ("private", "get_spot_account", [("recvWindow", "-5")], "MEXC parameter recvWindow must be an integer"),
    ("private", "get_spot_account", [("symbol", "X")], "unsupported MEXC parameter: symbol"),
    ("private", "place_spot_order", [("symbol", "BTCUSDT"), ("side", "buy"), ("type", "LIMIT")],
     "unsupported MEXC Spot order side: buy"),
    ("private", "place_spot_limit_buy_order", [("symbol", "BTCUSDT"), ("quantity", "1")],
     "missing required parameter: price"),
    ("private", "place_spot_market_order", [("symbol", "BTCUSDT"), ("side", "BUY")],
     "MEXC Spot MARKET orders require quantity or quoteOrderQty"),
    ("private", "place_spot_batch_orders", [("batchOrders", '{"a":1}')], "batchOrders must be a JSON array."),
    ("private", "place_spot_batch_orders",
     [("batchOrders", '[{"symbol":"BTCUSDT","side":"BUY","type":"MARKET","quantity":"1"},'
                      '{"symbol":"ETHUSDT","side":"BUY","type":"MARKET","quantity":"1"}]')],
     "MEXC Spot batch orders must use the same symbol"),
    ("private", "place_contract_order", [("symbol", "BTC_USDT"), ("openType", "1"), ("vol", "1"), ("side", "1"),
                                         ("type", "5")],
     "missing required parameter: leverage (required for MEXC Contract opening orders, side 1 or 3)"),
    ("private", "place_contract_order", [("symbol", "BTC_USDT"), ("openType", "1"), ("vol", "1"), ("side", "12"),
                                         ("type", "5")], "unsupported MEXC Contract order side: 12"),
    ("private", "cancel_contract_orders", [("orders", '[{"orderId":1,"x":2}]')],
     "MEXC Contract cancellation object at index 0 must contain only orderId"),
    ("private", "get_contract_leverage", [], "missing required parameter: product_symbol"),
    ("private", "change_contract_position_mode", [("positionMode", "3")], "unsupported MEXC positionMode: 3"),
    ("private", "keep_alive_spot_listen_key", [("listenKey", "  ")], "listenKey cannot be empty"),
    ("private", "get_rebate_detail", [("recvWindow", "70000")], "MEXC parameter recvWindow must be between 1 and 60000"),
    ("private", "create_contract_stp_group", [("configName", "g"), ("blacklist", "[1]")],
     "MEXC: create STP group requires at least two UIDs; update requires a nonempty list"),
    ("private", "cancel_contract_tpsl_orders", [("orders", '[{"stopPlanOrderId":5},{"id":6}]')],
     "MEXC TP/SL cancellation requires 1 to 50 stopPlanOrderId entries."),
    ("private", "user_universal_transfer", [("fromAccountType", "SPOT"), ("toAccountType", "FUTURES"),
                                            ("asset", "USDT"), ("amount", "0")],
     "amount must be a positive plain decimal string"),
    ("private", "place_spot_limit_buy_order", [("symbol", "BTCUSDT"), ("quantity", "1e3"), ("price", "1")],
     "quantity requires a plain decimal string"),
    ("private", "place_contract_batch_orders", [("orders", '[{"price":"x"}]')], "price requires a plain decimal string"),
    ("private", "get_rebate_affiliate_campaign", [("page", "x")], "page: requires an integer"),
    ("private", "get_rebate_affiliate_campaign", [("page", "-1")], "MEXC: page requires an unsigned integer"),
    ("private", "cancel_spot_withdrawal", [("id", "  ")], "MEXC: id is required"),
    ("private", "get_contract_stp_groups", [("recvWindow", "5")], "unsupported MEXC parameter: recvWindow"),
    ("private", "place_contract_batch_orders",
     [("orders", '[{"symbol":"BTC_USDT","price":"1","vol":"1","side":"1","type":1,"openType":1,"stpMode":0}]')],
     "MEXC: invalid side"),
    ("private", "get_dust_conversion_history", [("startTime", "200"), ("endTime", "100")], "startTime exceeds endTime"),
    ("private", "set_api_key_ip_whitelist", [("apiKey", "a"), ("ipWhiteList", "1.2.3.4, 5.6.7.8")],
     "ipWhiteList requires 1..20 IP addresses"),
    ("private", "convert_dust", [("asset", "BTC,BTC")], "asset requires 1..15 distinct comma-separated currencies"),
    ("private", "get_contract_fee_details", [("symbol", "BTC_USDT"), ("ids", "1,2,0")],
     "ids requires 1 to 20 positive deal IDs"),
    ("private", "get_contract_fee_details", [("symbol", "BTC_USDT"), ("start_time", "0"), ("end_time", "7776000001")],
     "invalid time range"),
    ("private", "change_contract_leverage", [("leverage", "2"), ("openType", "1")],
     "MEXC symbol is required when positionId is absent"),
    ("private", "get_deposit_history", [("status", "13")], "MEXC parameter status must be between 1 and 12"),
    ("private", "get_subaccount_asset", [("subAccount", "a"), ("accountType", "FUTURES")],
     "unsupported MEXC accountType: FUTURES"),
    ("private", "cancel_contract_trailing_order", [], "one of product_symbol, symbol, trackOrderId is required"),
    ("private", "place_contract_position_tpsl", [("lossTrend", "1"), ("profitTrend", "1"), ("positionId", "1"),
                                                 ("vol", "1")], "one of stopLossPrice, takeProfitPrice is required"),
    ("private", "get_contract_stop_orders", [("state", "6")], "unsupported MEXC state: 6"),
    ("private", "close_all_contract_positions", [("x", "1")], "unsupported MEXC parameter: x"),
    ("private", "cancel_spot_all_orders", [], "cancel_spot_all_orders: provide a symbol, order IDs, or all_symbols=true, exclusively"),
])
def test_refusals_send_nothing(mexc_sim, road, name, params, text):
    c = client(mexc_sim)
    call = c.public_request_json if road == "public" else c.private_request_json
    with pytest.raises(ValueError) as info:
        call(name, params)
    assert str(info.value) == text
    assert mexc_sim.requests == []


@pytest.mark.parametrize("name, params, method, path, sent", [
    ("place_spot_batch_orders",
     [("batchOrders", '[{"product_symbol":"BTC-USDT-SPOT","side":"BUY","type":"MARKET","quantity":"1"}]')],
     "POST", "/api/v3/batchOrders",
     [("batchOrders", '[{"quantity":"1","side":"BUY","type":"MARKET","symbol":"BTCUSDT"}]')]),
    ("cancel_spot_all_orders", [("all_symbols", "true"), ("recvWindow", "5000")], "DELETE", "/api/v3/order/all",
     [("recvWindow", "5000")]),
    ("get_spot_symbol_commission", [("recvWindow", "5000"), ("product_symbol", "ETH-USDT-SPOT")], "GET",
     "/api/v3/tradeFee", [("recvWindow", "5000"), ("symbol", "ETHUSDT")]),
    ("get_user_universal_transfer_by_id", [("tranId", "123")], "GET", "/api/v3/capital/transfer/tranId",
     [("tranId", "123")]),
    ("create_sub_account", [("subAccount", "s1"), ("note", "n")], "POST", "/api/v3/sub-account/virtualSubAccount",
     [("subAccount", "s1"), ("note", "n")]),
    ("cancel_contract_orders", [("orders", '[123, "456", {"orderId": 789}]')], "POST", "/api/v1/private/order/cancel",
     '[123,"456",789]'),
    ("change_contract_leverage", [("leverage", "20"), ("openType", "1"), ("positionType", "1"),
                                  ("symbol", "BTC-USDT-SWAP")], "POST", "/api/v1/private/position/change_leverage",
     '{"leverage":20,"openType":1,"positionType":1,"symbol":"BTC_USDT"}'),
    ("change_contract_position_mode", [("positionMode", "2")], "POST",
     "/api/v1/private/position/change_position_mode", '{"positionMode":2}'),
    ("create_contract_stp_group", [("configName", "g"), ("blacklist", "[1,2]")], "POST",
     "/api/v1/private/market_maker/self_trade/blacklist/create", '{"configName":"g","blacklist":[1,2]}'),
    ("place_contract_plan_order", [("symbol", "BTC_USDT"), ("vol", "1"), ("leverage", "5"), ("side", "1"),
                                   ("openType", "1"), ("triggerPrice", "101.5"), ("triggerType", "1"),
                                   ("executeCycle", "1"), ("orderType", "5"), ("trend", "1")], "POST",
     "/api/v1/private/planorder/place/v2",
     '{"vol":1,"leverage":5,"side":1,"openType":1,"triggerPrice":101.5,"triggerType":1,"executeCycle":1,'
     '"orderType":5,"trend":1,"symbol":"BTC_USDT"}'),
    ("get_contract_trailing_orders", [("states", '["1","2"]'), ("symbol", "BTC_USDT")], "GET",
     "/api/v1/private/trackorder/list/orders", [("states", "1,2"), ("symbol", "BTC_USDT")]),
    ("get_contract_profit_rate", [("type", "2")], "GET", "/api/v1/private/account/profit_rate/2", []),
])
def test_requests_on_the_wire(mexc_sim, name, params, method, path, sent):
    client(mexc_sim).private_request_json(name, params)
    (req,) = signed(mexc_sim)
    assert (req["method"], req["path"], req["signature_ok"]) == (method, path, True)
    if isinstance(sent, str):
        assert req["body"] == sent and req["query"] == ""
    else:
        assert [kv for kv in req["params"] if kv[0] != "timestamp"] == sent


# The input-contract step in front of each operation, against the
# operation's own rules: what the operation accepts is sent, what it refuses
# itself is refused in its own words, and the contract rules that the
# operation leaves to the contract answer in the contract's words.
@pytest.mark.parametrize("name, params, outcome", [
    # Accepted and sent.
    ("cancel_contract_plan_orders", [("orders", "[1,2]")], ("/api/v1/private/planorder/cancel", "[1,2]")),
    ("place_contract_market_order", [("symbol", "BTC_USDT"), ("openType", "1"), ("vol", "1"), ("side", "2"),
                                     ("price", "1e2")],
     ("/api/v1/private/order/create", '{"side":2,"openType":1,"vol":1,"price":"1e2","symbol":"BTC_USDT","type":5}')),
    ("place_contract_batch_orders",
     [("orders", '[{"symbol":"BTC_USDT","price":"0","vol":"1","side":2,"type":5,"openType":1,"stpMode":0}]')],
     ("/api/v1/private/order/submit_batch",
      '[{"symbol":"BTC_USDT","price":"0","vol":"1","side":2,"type":5,"openType":1,"stpMode":0}]')),
    # Refused by the operation itself.
    ("create_spot_withdrawal", [("coin", "USDT"), ("address", "a"), ("amount", "0")],
     "MEXC: amount requires a positive plain decimal string"),
    ("cancel_contract_plan_orders", [("orders", '{"a":1}')], "MEXC plan orders must be a JSON array"),
    ("cancel_contract_tpsl_orders", [("orders", "[1]")],
     "MEXC TP/SL cancellation requires 1 to 50 stopPlanOrderId entries."),
    ("cancel_contract_orders", [("orders", '{"a":1}')], "orders must be a JSON array."),
    # Refused by the contract, for fields the operation leaves to it.
    ("place_contract_order", [("symbol", "BTC_USDT"), ("openType", "1"), ("vol", "0"), ("side", "2"), ("type", "5")],
     "vol must be a positive plain decimal string"),
    ("reverse_contract_position", [("symbol", "BTC_USDT"), ("positionId", "1"), ("vol", "1e2")],
     "vol requires a plain decimal string"),
    ("get_contract_orders", [("order_ids", "1,,2")], "order_ids requires nonempty comma-separated identifiers"),
    ("get_user_universal_transfer_history", [("fromAccountType", "SPOT"), ("toAccountType", "FUTURES"),
                                             ("size", "+5")], "size requires a plain decimal string"),
])
def test_contract_step_and_the_operations_own_checks(mexc_sim, name, params, outcome):
    c = client(mexc_sim)
    if isinstance(outcome, str):
        expect_unsent_refusal(mexc_sim, lambda: c.private_request_json(name, params), outcome)
    else:
        c.private_request_json(name, params)
        (req,) = signed(mexc_sim)
        assert (req["method"], req["path"], req["body"], req["signature_ok"]) == ("POST", *outcome, True)


@pytest.mark.parametrize("name, params, path", [
    ("get_contract_order", [("order_id", "12/../x?y#z")], "/api/v1/private/order/get/12%2F..%2Fx%3Fy%23z"),
    ("get_contract_order", [("order_id", "12"), ("orderId", "34")], "/api/v1/private/order/get/12"),
    ("get_contract_asset", [("currency", "US DT")], "/api/v1/private/account/asset/US%20DT"),
    ("get_contract_order_by_external_id", [("symbol", "BTC_USDT"), ("externalOid", "a/b")],
     "/api/v1/private/order/external/BTC_USDT/a%2Fb"),
    ("get_contract_open_orders", [("symbol", "BTC_USDT")], "/api/v1/private/order/list/open_orders/BTC_USDT"),
])
def test_path_values_stay_in_their_segment(mexc_sim, name, params, path):
    client(mexc_sim).private_request_json(name, params)
    (req,) = mexc_sim.requests
    assert req["target"].split("?")[0] == path
    assert req["signature_ok"] is True


@pytest.mark.parametrize("road, name, params", [
    ("private", "get_contract_order", [("order_id", "..")]),
    ("private", "get_contract_order", [("order_id", "")]),
    ("private", "get_contract_asset", [("currency", ".")]),
    ("public", "get_contract_depth", [("symbol", "..")]),
    ("public", "get_contract_depth_commits", [("symbol", "BTC_USDT"), ("limit", "..")]),
])
def test_dot_and_empty_path_values_are_refused(mexc_sim, road, name, params):
    c = client(mexc_sim)
    call = c.public_request_json if road == "public" else c.private_request_json
    with pytest.raises(ValueError, match="^MEXC: invalid path value for "):
        call(name, params)
    assert mexc_sim.requests == []


def test_error_objects_and_statuses_raise(mexc_sim):
    c = client(mexc_sim)
    cases = [
        ("place_spot_market_buy_order", [("symbol", "BTCUSDT"), ("quantity", "999")],
         "HTTP request failed with status 200: MEXC API Error: [30004] Insufficient position"),
        ("place_contract_market_sell_order", [("symbol", "BTC_USDT"), ("openType", "1"), ("vol", "999"),
                                              ("leverage", "5")],
         "HTTP request failed with status 200: MEXC API Error: [2005] Balance insufficient"),
    ]
    for name, params, text in cases:
        with pytest.raises(RuntimeError) as info:
            c.private_request_json(name, params)
        assert str(info.value) == text
    bad = MexcHttpClient(API_KEY, "wrong", base_url=mexc_sim.rest_url, contract_base_url=mexc_sim.rest_url)
    with pytest.raises(RuntimeError) as info:
        bad.private_request_json("get_spot_account")
    assert str(info.value).startswith("HTTP request failed with status 400: ")
    with pytest.raises(RuntimeError, match=r"^HTTP request failed with status 200: MEXC API Error: \[602\] Signature"):
        bad.private_request_json("get_contract_assets")
    nokey = MexcHttpClient(base_url=mexc_sim.rest_url, contract_base_url=mexc_sim.rest_url)
    with pytest.raises(ValueError, match=r"^Signed MEXC requests require api_key and api_secret\.$"):
        nokey.private_request_json("get_contract_assets")


def test_server_time_without_server_time_fails_and_is_retried(mexc_sim):
    mexc_sim.server_time_body = {"serverTime": -5}
    c = client(mexc_sim)
    with pytest.raises(RuntimeError, match=r'^failed to decode response: MEXC server time response did not include '
                                           r'serverTime: \{"serverTime":-5\}$'):
        c.private_request_json("get_spot_account")
    mexc_sim.server_time_body = {"serverTime": str(int(time.time() * 1000))}
    c.private_request_json("get_spot_account")
    c.private_request_json("get_spot_account")
    assert [r["path"] for r in mexc_sim.requests] == ["/api/v3/time", "/api/v3/time", "/api/v3/account",
                                                      "/api/v3/account"]


def test_raw_requests(mexc_sim):
    c = client(mexc_sim)
    status, _, data = c.request_raw_json("GET", "FuTuReS", "/status/400")
    assert (status, data) == (400, {"code": 400, "msg": "status 400"})
    c.request_raw_json("POST", "contract", "/api/v1/private/x", [("a", "1")], b'{"k":1}')
    c.request_raw_json("GET", "SPOT", "/api/v3/ping", signed=False)
    post, ping = signed(mexc_sim)[-2:]
    assert post["body"] == '{"k":1}' and post["query"] == "" and post["signature_ok"] is True
    assert ping["signature_ok"] is None
    with pytest.raises(ValueError, match="^unsupported MEXC API: margin$"):
        c.request_raw_json("GET", "margin", "/x")
    with pytest.raises(ValueError, match="^unsupported HTTP method: FETCH$"):
        c.request_raw_json("FETCH", "margin", "/x")
    with pytest.raises(TypeError):
        c.request_raw_json("GET", "spot", "/x", "a=1")
    with pytest.raises(TypeError):
        c.request_raw_json("POST", "spot", "/x", None, "text body")


def test_async_forms_and_product_table(mexc_sim):
    c = client(mexc_sim)

    async def run():
        return await asyncio.gather(
            c.public_request_json_async("get_contract_ticker", [("product_symbol", "BTC-USDT-SWAP")]),
            c.private_request_json_async("get_spot_account"),
            c.request_raw_json_async("GET", "spot", "/api/v3/ping", signed=False))

    (s1, _, _), (s2, _, _), (s3, _, _) = asyncio.run(run())
    assert (s1, s2, s3) == (200, 200, 200)

    async def fail():
        await c.private_request_json_async("place_spot_market_buy_order", [("symbol", "BTCUSDT"), ("quantity", "999")])

    with pytest.raises(RuntimeError, match=r"\[30004\]"):
        asyncio.run(fail())

    table = ProductTable([
        {"exchange": "mexc", "exchange_symbol": "BTCUSDT", "product_symbol": "BTC-USDT-SPOT", "product_type": "spot",
         "exchange_type": "spot"},
        {"exchange": "mexc", "exchange_symbol": "BTC_USDT", "product_symbol": "BTC-USDT-SWAP", "product_type": "swap",
         "exchange_type": "swap"},
    ])
    c.set_product_table(table)
    mexc_sim.reset()
    c.public_request_json("get_contract_ticker", [("product_symbol", "BTC-USDT-SWAP")])
    assert mexc_sim.requests[-1]["query"] == "symbol=BTC_USDT"
    with pytest.raises(ValueError, match="exchange: mexc"):
        c.public_request_json("get_spot_avg_price", [("product_symbol", "ETH-USDT-SPOT")])
