import asyncio
import inspect
import json
import socket
import threading
import time

import pytest

from checks import expect_error
from vorn._native import OkxHttpClient, ProductTable

KEY, SECRET, PASSPHRASE = "sim-key", "sim-secret", "sim-pass"
ORDER = [("product_symbol", "BTC-USDT-SPOT"), ("tdMode", "cash"), ("side", "BUY"), ("ordType", "limit"),
         ("px", "0.50"), ("sz", "2")]


def signed_client(sim, **kw):
    return OkxHttpClient(KEY, SECRET, PASSPHRASE, flag="1", timeout=2.0, base_url=sim.rest_url, **kw)


def test_signatures():
    assert str(inspect.signature(OkxHttpClient)) == (
        "(api_key=None, api_secret=None, passphrase=None, flag=Ellipsis, timeout=10.0, base_url=None)")
    assert OkxHttpClient.request_raw_json_async.__text_signature__ == (
        "($self, method, path, params=None, body=None, signed=True)")
    assert OkxHttpClient.get_sbe_orderbook.__text_signature__ == "($self, inst_id_code)"


@pytest.mark.parametrize(
    "kwargs, exc, text",
    [
        ({"flag": None}, TypeError, None),
        ({"flag": 1}, TypeError, None),
        ({"timeout": None}, TypeError, None),
        ({"timeout": 0}, ValueError, "HTTP timeout must be a positive finite number."),
        ({"timeout": -1}, ValueError, "HTTP timeout must be a positive finite number."),
        ({"timeout": float("inf")}, ValueError, "HTTP timeout must be a positive finite number."),
        ({"api_key": 5}, TypeError, None),
    ],
)
def test_constructor_errors(kwargs, exc, text):
    expect_error(lambda: OkxHttpClient(**kwargs), exc, text)


def test_signed_order_sync_and_async_give_the_result_tuple(okx_sim):
    client = signed_client(okx_sim)
    status, headers, data = client.private_request_json("place_order", ORDER)
    assert status == 200 and headers["content-type"] == "application/json"
    assert data["data"][0]["ordId"] == "312269865356374016"

    async def run():
        return await client.private_request_json_async("place_order", ORDER)

    assert asyncio.run(run())[2] == data
    first, second = okx_sim.requests
    assert first["signature_ok"] and second["signature_ok"]
    assert first["method"] == "POST" and first["target"] == "/api/v5/trade/order"
    body = json.loads(first["body"])
    assert body["instId"] == "BTC-USDT" and body["side"] == "buy" and body["px"] == "0.50"
    h = first["headers"]
    assert h["ok-access-key"] == KEY and h["ok-access-passphrase"] == PASSPHRASE
    assert h["x-simulated-trading"] == "1"


def test_error_mapping(okx_sim):
    client = signed_client(okx_sim)
    # An OKX rejection carried in a 200 answer.
    with pytest.raises(RuntimeError) as info:
        client.private_request_json("place_order", [p if p[0] != "sz" else ("sz", "999") for p in ORDER])
    assert "OKX API Error: [51008] Insufficient balance" in str(info.value)
    # Checks made before sending are ValueErrors.
    with pytest.raises(ValueError, match="^unsupported OKX private method: no_such_call$"):
        client.private_request_json("no_such_call")
    unsigned = OkxHttpClient(timeout=2.0, base_url=okx_sim.rest_url)
    with pytest.raises(ValueError, match="^Signed request requires API Key and Secret and Passphrase.$"):
        unsigned.private_request_json("get_account_balance")
    # A wrong secret: the host refuses the signature.
    wrong = OkxHttpClient(KEY, "other", PASSPHRASE, timeout=2.0, base_url=okx_sim.rest_url)
    with pytest.raises(RuntimeError, match=r"50113.*Invalid Sign"):
        wrong.private_request_json("get_account_balance")
    # Nobody listening.
    dead = OkxHttpClient(timeout=1.0, base_url="http://127.0.0.1:9")
    with pytest.raises(RuntimeError, match="^request transport failed: "):
        dead.public_request_json("get_tickers", [("instType", "SPOT")])


async def test_async_errors_surface_when_awaited(okx_sim):
    client = OkxHttpClient(timeout=2.0, base_url=okx_sim.rest_url)
    awaitable = client.private_request_json_async("get_account_balance")
    with pytest.raises(ValueError, match="^Signed request requires API Key and Secret and Passphrase.$"):
        await awaitable
    status, _, data = await client.public_request_json_async("get_tickers", [("instType", "SPOT")])
    assert status == 200 and data == {"code": "0", "msg": "", "data": []}
    assert okx_sim.requests[-1]["target"] == "/api/v5/market/tickers?instType=SPOT"


def test_raw_requests(okx_sim):
    client = OkxHttpClient(timeout=2.0, base_url=okx_sim.rest_url)
    with pytest.raises(ValueError, match="^Signed request requires API Key and Secret and Passphrase.$"):
        client.request_raw_json("GET", "/api/v5/market/tickers")
    status, headers, data = client.request_raw_json("get", "/status/404", signed=False)
    assert (status, headers["content-type"], data) == (404, "application/json", {"status": 404})
    assert client.request_raw_json("GET", "/empty", signed=False)[2] is None
    with pytest.raises(RuntimeError):
        client.request_raw_json("GET", "/html", signed=False)
    with pytest.raises(ValueError, match="^unsupported HTTP method: FETCH$"):
        client.request_raw_json("FETCH", "/x")
    with pytest.raises(ValueError, match="^unsupported HTTP method: FETCH$"):
        client.request_raw_json_async("FETCH", "/x")
    with pytest.raises(ValueError, match="^unsupported OKX HTTP method: PUT$"):
        client.request_raw_json("put", "/x", signed=False)
    for bad in ({"params": "a=b"}, {"body": "{}"}, {"params": [["a", "b"]]}, {"signed": 1}, {"signed": None}):
        with pytest.raises(TypeError):
            client.request_raw_json("POST", "/x", **bad)
    signed = signed_client(okx_sim)
    okx_sim.requests.clear()
    signed.request_raw_json("POST", "/api/v5/trade/order", body=b'{"sz":"1"}')
    signed.request_raw_json("POST", "/api/v5/trade/order", body=[123, 125], params=[("ignored", "x")])
    signed.request_raw_json("GET", "/api/v5/account/balance", params=(("ccy", "BTC"), ("empty", "")))
    first, second, third = okx_sim.requests
    assert first["body"] == '{"sz":"1"}' and second["body"] == "{}" and second["target"] == "/api/v5/trade/order"
    assert third["target"] == "/api/v5/account/balance?ccy=BTC"
    assert all(r["signature_ok"] for r in okx_sim.requests)


@pytest.mark.parametrize(
    "answer, exc, text",
    [
        ((200, "application/sbe", b"\x00\x01\x02"), None, b"\x00\x01\x02"),
        ((200, "application/sbe; charset=binary", b"\x05"), None, b"\x05"),
        ((200, "APPLICATION/SBE", b"\x05"), RuntimeError,
         "failed to decode response: OKX SBE snapshot requires a nonempty application/sbe response"),
        ((200, "application/sbe", b""), RuntimeError,
         "failed to decode response: OKX SBE snapshot requires a nonempty application/sbe response"),
        ((200, None, b"\x05"), RuntimeError,
         "failed to decode response: OKX SBE snapshot requires a nonempty application/sbe response"),
        ((200, "application/json", b'{"code":"0","data":[]}'), RuntimeError,
         "failed to decode response: OKX SBE snapshot returned JSON instead of binary data"),
        ((200, "application/json", b'{"code":"51001","msg":"Instrument ID does not exist"}'), RuntimeError,
         "OKX API Error: [51001] Instrument ID does not exist"),
        ((503, "text/plain", b"busy"), RuntimeError, "HTTP request failed with status 503: busy"),
    ],
)
def test_sbe_snapshot(okx_sim, answer, exc, text):
    okx_sim.sbe_answer = answer
    client = OkxHttpClient(timeout=2.0, base_url=okx_sim.rest_url)
    if exc is None:
        assert client.get_sbe_orderbook(42) == text
    else:
        with pytest.raises(exc) as info:
            client.get_sbe_orderbook(42)
        assert text in str(info.value)
    req = okx_sim.requests[-1]
    assert req["target"] == "/api/v5/market/books-sbe?instIdCode=42&source=0"
    assert "ok-access-sign" not in req["headers"]


async def test_sbe_zero_code_and_bad_codes(okx_sim):
    client = OkxHttpClient(timeout=2.0, base_url=okx_sim.rest_url)
    with pytest.raises(ValueError, match="^OKX: instIdCode must be positive$"):
        client.get_sbe_orderbook(0)
    awaitable = client.get_sbe_orderbook_async(0)
    with pytest.raises(ValueError, match="^OKX: instIdCode must be positive$"):
        await awaitable
    with pytest.raises(OverflowError):
        client.get_sbe_orderbook(-1)
    with pytest.raises(OverflowError):
        client.get_sbe_orderbook(2**64)
    assert okx_sim.requests == []
    assert await client.get_sbe_orderbook_async(2**64 - 1) == b"\x01\x02sbe"


def test_product_table_is_copied_and_refused_while_a_call_runs(okx_sim):
    rows = [{"exchange": "okx", "exchange_symbol": "BTC-USD-SWAP", "product_symbol": "BTC-USD-PERP",
             "product_type": "perp", "exchange_type": "swap"}]
    client = signed_client(okx_sim)
    with pytest.raises(TypeError):
        client.set_product_table("table")
    table = ProductTable(rows)
    assert client.set_product_table(table) is None
    client.private_request_json("place_order", [("product_symbol", "BTC-USD-PERP")] + ORDER[1:])
    assert json.loads(okx_sim.requests[-1]["body"])["instId"] == "BTC-USD-SWAP"

    # A synchronous call holds the object: set_product_table is refused meanwhile.
    silent = socket.socket()  # accepts connections and never answers
    silent.bind(("127.0.0.1", 0))
    silent.listen(1)
    slow = OkxHttpClient(timeout=3.0, base_url=f"http://127.0.0.1:{silent.getsockname()[1]}")
    outcome = []

    def call():
        try:
            slow.public_request_json("get_tickers", [("instType", "SPOT")])
        except RuntimeError as e:
            outcome.append(str(e))

    t = threading.Thread(target=call)
    t.start()
    time.sleep(0.3)
    with pytest.raises(RuntimeError, match="^Already borrowed$"):
        slow.set_product_table(table)
    silent.close()
    t.join()
    assert outcome and outcome[0].startswith("request transport failed: ")
    assert slow.set_product_table(table) is None


# Through the dispatcher, contract step included: an operation's own check of
# a field decides what it accepts and the text it refuses with.
AMEND_BASIC = [("algoId", "1"), ("minPx", "10"), ("maxPx", "100"), ("gridNum", "5")]
BATCH_ORDER = '[{"instId":"BTC-USDT","tdMode":"cash","side":"buy","ordType":"limit","px":"1","sz":"1e2"}]'
AMEND_BATCH = '[{"instId":"BTC-USDT","ordId":"1","newPx":1.5}]'
AMEND_ALGO = [("algoId", "7"), ("instId", "BTC-USDT-SWAP")]


@pytest.mark.parametrize(
    "name, params, path, body",
    [
        # OKX takes topupAmount "0" as "top up by default" (amend-algo-basic-param).
        ("trading_bot_grid_amend_algo_basic_param", AMEND_BASIC + [("topupAmount", "0")],
         "/api/v5/tradingBot/grid/amend-algo-basic-param",
         {"algoId": "1", "minPx": "10", "maxPx": "100", "gridNum": "5", "topupAmount": "0"}),
        # The batch bodies go out as given; only the slippage check looks inside.
        ("place_batch_orders", [("orders", BATCH_ORDER)], "/api/v5/trade/batch-orders", json.loads(BATCH_ORDER)),
        ("amend_multiple_orders", [("orders", AMEND_BATCH)], "/api/v5/trade/amend-batch-orders", json.loads(AMEND_BATCH)),
        # An attached stop-loss ratio of at least 0.
        ("amend_algo_order", AMEND_ALGO + [("attachAlgoOrds", '[{"newSlTriggerRatio":"0"}]')],
         "/api/v5/trade/amend-algos",
         {"algoId": "7", "instId": "BTC-USDT-SWAP", "attachAlgoOrds": [{"newSlTriggerRatio": "0"}]}),
    ],
)
def test_inputs_an_operation_accepts_are_sent(okx_sim, name, params, path, body):
    signed_client(okx_sim).private_request_json(name, params)
    (sent,) = okx_sim.requests
    assert sent["method"] == "POST" and sent["path"] == path and sent["signature_ok"]
    assert json.loads(sent["body"]) == body


@pytest.mark.parametrize(
    "name, params, text",
    [
        ("place_batch_orders", [("orders", "not json")], r"^invalid JSON parameter orders: \S"),
        ("place_batch_orders", [("orders", '{"sz":"1"}')], "^OKX orders must be a JSON array$"),
        ("amend_multiple_orders", [("orders", "not json")], r"^invalid JSON parameter orders: \S"),
        ("amend_algo_order", AMEND_ALGO + [("attachAlgoOrds", '[{"newCallbackRatio":"0"}]')],
         "^newCallbackRatio must be a positive plain decimal string$"),
        ("amend_algo_order", AMEND_ALGO + [("attachAlgoOrds", '[{"newSlTriggerRatio":"-0.1"}]')],
         "^newSlTriggerRatio requires a plain decimal string$"),
        ("amend_algo_order", AMEND_ALGO + [("attachAlgoOrds", '[{"sz":"0"}]')], "^sz must be a positive plain decimal string$"),
    ],
)
def test_inputs_an_operation_refuses_send_nothing(okx_sim, name, params, text):
    with pytest.raises(ValueError, match=text):
        signed_client(okx_sim).private_request_json(name, params)
    assert okx_sim.requests == []
