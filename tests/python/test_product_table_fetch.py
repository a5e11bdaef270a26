"""fetch_product_table and fetch_product_table_async against the simulated
exchanges: each exchange's listing to its exact rows, the all-exchange fetch
with failures, the deadline and cancellation."""

import asyncio
import os
import threading
import time

import pytest

from checks import cancel_and_wait
import vorn
from vorn import _native

from sim.base import Reply
from sim.arcus_server import ArcusSim
from sim.aster_server import AsterSim
from sim.backpack_server import BackpackSim
from sim.binance_server import BinanceSim
from sim.bingx_server import BingxSim
from sim.bitget_server import BitgetSim
from sim.bybit_server import BybitSim
from sim.extended_server import ExtendedSim
from sim.hyperliquid_server import HyperliquidSim
from sim.kraken_server import KrakenSim
from sim.kucoin_server import KucoinSim
from sim.lighter_server import LighterSim
from sim.mexc_server import MexcSim
from sim.okx_server import OkxSim
from sim.ondo_server import OndoSim

COLUMNS = ["exchange", "exchange_symbol", "product_symbol", "product_type", "exchange_type", "price_precision",
           "size_precision", "min_size", "base_currency", "quote_currency", "min_notional", "size_per_contract"]

SIMS = {"arcus": ArcusSim, "aster": AsterSim, "backpack": BackpackSim, "binance": BinanceSim, "bingx": BingxSim, "bitget": BitgetSim, "bybit": BybitSim,
        "extended": ExtendedSim, "hyperliquid": HyperliquidSim, "kraken": KrakenSim, "kucoin": KucoinSim,
        "lighter": LighterSim, "mexc": MexcSim, "okx": OkxSim, "ondo": OndoSim}

EXPECTED = {
    "binance": [
        "binance|BTCUSDT|BTC-USDT-SPOT|spot|spot|0.01000000|0.00001000|0.00001000|BTC|USDT|5.0|1",
        "binance|ETHBTC|ETH-BTC-SPOT|spot|spot|0.00001000|0.00010000|0.00010000|ETH|BTC|0.0|1",
        "binance|BTCUSDT|BTC-USDT-SWAP|swap|PERPETUAL|0.10|0.001|0.001|BTC|USDT|100|1",
        "binance|BTCUSDT_251226|BTC-USDT-251226-SWAP|futures|CURRENT_QUARTER|0|0|0|BTC|USDT|5|1",
        "binance|XAUUSDT|XAU-USDT-SWAP|swap|TRADIFI_PERPETUAL|0|0|0|XAU|USDT|0|1",
        "binance_coinm|BTCUSD_PERP|BTC-USD-SWAP|swap|PERPETUAL|0.1|1|1|BTC|USD|0|100",
        "binance_coinm|BTCUSD_251226|BTC-USD-251226-FUTURES|futures|CURRENT_QUARTER|0|0|0|BTC|USD|0|100",
        "binance|BTC-251226-95000-C|BTC-USDT-251226-95000-C-OPTION|option|option|5|0.01|0.01|BTC|USDT|0|1",
    ],
    "okx": [
        "okx|BTC-USDT-SWAP|BTC-USDT-SWAP|swap|SWAP|0.1|0.01|0.01|BTC|USDT|0|0.01",
        "okx|BTC-USDT|BTC-USDT-SPOT|spot|SPOT|0.1|0.00000001|0.00001|BTC|USDT|0|1",
        "okx|BTC-USD-251226|BTC-USD-251226|futures|FUTURES|0.1|1|1|BTC|USD|0|100",
        "okx|BTC-USD-251226-95000-C|BTC-USD-251226-95000-C-OPTION|option|OPTION|0.0005|1|1|BTC|USD|0|0.01",
        "okx|BTC-USD-251226-90000.50-P|BTC-USD-251226-90000.5-P-OPTION|option|OPTION|0.0005|1|1|BTC|USD|0|0.01",
    ],
    "bybit": [
        "bybit|BTCUSDT|BTC-USDT-SWAP|swap|linear|0.10|0.001|0.001|BTC|USDT|5|1",
        "bybit|BTC-26DEC25|BTC-USDC-26DEC25-SWAP|futures|linear|0.50|0.001|0.001|BTC|USDC|5|1",
        "bybit|BTCUSD|BTC-USD-SWAP|swap|inverse|0.50|1|1|BTC|USD|0|1",
        "bybit|BTCUSDH26|BTC-USD-H26-SWAP|futures|inverse|0.50|1|1|BTC|USD|0|1",
        "bybit|ETHUSDT|ETH-USDT-SPOT|spot|spot|0.01|0.00001|0.00062|ETH|USDT|1|1",
        "bybit|BTC-26DEC25-95000-C-USDT|BTC-USDT-251226-95000-C-OPTION|option|option|5|0.01|0.01|BTC|USDT|0|1",
    ],
    # Price ticks follow the exchange's price rule: 6 (perpetual) or 8 (spot)
    # decimals less the size decimals.
    "hyperliquid": [
        'hyperliquid|["BTC", 0]|BTC-USD-SWAP|swap|perpetual|0.1|1e-05|1e-05|BTC|USD|10|1',
        'hyperliquid|["ETH", 1]|ETH-USD-SWAP|swap|perpetual|0.01|0.0001|0.0001|ETH|USD|10|1',
        'hyperliquid|["OLD", 2]|OLD-USD-SWAP|swap|perpetual|0.0001|0.01|0.01|OLD|USD|10|1',
        'hyperliquid|["xyz:TSLA", 110000]|xyz:TSLA-USD-SWAP|swap|perpetual|0.001|0.001|0.001|TSLA|USD|10|1',
        'hyperliquid|["xyz:NVDA", 110001]|xyz:NVDA-USD-SWAP|swap|perpetual|0.0001|0.01|0.01|NVDA|USD|10|1',
        'hyperliquid|["abc:GOLD", 130000]|abc:GOLD-USD-SWAP|swap|perpetual|1e-06|1|1|GOLD|USD|10|1',
        'hyperliquid|["PURR/USDC", 10000]|PURR-USDC-SPOT|spot|spot|1e-08|1|1|PURR|USDC|10|1',
        'hyperliquid|["@107", 10107]|HYPE-USDC-SPOT|spot|spot|1e-06|0.01|0.01|HYPE|USDC|10|1',
    ],
    "kucoin": [
        "kucoin|BTC-USDT|BTC-USDT-SPOT|spot|spot|0.1|0.00000001|0.00001|BTC|USDT|0.1|1",
        "kucoin|NEW-USDT|NEW-USDT-SPOT|spot|spot|0|0|0|NEW|USDT|0|1",
        "kucoin|XBTUSDTM|BTC-USDT-SWAP|swap|FFWCSX|0.1|1|1|BTC|USDT|0|0.001",
        "kucoin|XBTMH26|BTC-USD-H26-FUTURES|futures|FFICSX|1|1|1|BTC|USD|0|-1",
    ],
    "bitget": [
        "bitget|BTCUSDT|BTC-USDT-SPOT|spot|spot|0.01|1e-06|0.000001|BTC|USDT|1|1",
        "bitget|ETHUSDT|ETH-USDT-SPOT|spot|spot|0.01|0.0001|0|ETH|USDT|0|1",
        "bitget|NOSTATUSUSDT|NOSTATUS-USDT-SPOT|spot|spot|1|1|0|NOSTATUS|USDT|0|1",
        "bitget|BTCUSDT|BTC-USDT-SWAP|swap|perpetual|0.1|0.0001|0.0001|BTC|USDT|5|0.0001",
        "bitget|BTCUSDT1226|BTC-USDT-SWAP|swap|delivery|0.1|0.001|0.001|BTC|USDT|5|0.001",
        "bitget|BTCUSD|BTC-USD-SWAP|swap|COIN-FUTURES|0.1|1|1|BTC|USD|0|1",
        "bitget|BTCUSDH26|BTC-USD-BTCUSDH26-FUTURES|futures|COIN-FUTURES|0.1|1|0|BTC|USD|0|1",
        "bitget|BTCPERP|BTC-USDC-SWAP|swap|USDC-FUTURES|0.1|0.0001|0.0001|BTC|USDC|5|1",
    ],
    # ZEUS is a name of its own, not a legacy Z code.
    "kraken": [
        "kraken|XXBTZUSD|BTC-USD-SPOT|spot|spot|0.1|1e-08|0.00005|BTC|USD|0.5|1",
        "kraken|XETHZEUR|ETH-EUR-SPOT|spot|spot|0.01|1e-08|0.002|ETH|EUR|0|1",
        "kraken|ZEUSUSD|ZEUS-USD-SPOT|spot|spot|1e-05|1e-08|100|ZEUS|USD|0.5|1",
        "kraken|XDGUSD|DOGE-USD-SPOT|spot|spot|1e-07|1e-08|0|DOGE|USD|0|1",
        "kraken|AAPLxUSD|AAPLx-USD-SPOT|spot|tokenized_asset|0.01|1e-08|0.01|AAPLx|USD|1|1",
        "kraken|TSLAxUSD|TSLAx-USD-SPOT|spot|tokenized_asset|0.01|1e-08|0|TSLAx|USD|0|1",
        "kraken|PI_XBTUSD|BTC-USD-INVERSE-SWAP|swap|futures_inverse|0.5|1|1|BTC|USD|0|1",
        "kraken|FI_XBTUSD_260327|BTC-USD-260327-INVERSE-SWAP|futures|futures_inverse|0.5|1|1|BTC|USD|0|1",
        "kraken|PF_ETHUSD|ETH-USD-SWAP|swap|flexible_futures|0.1|0.001|0.001|ETH|USD|0|1",
    ],
    "bingx": [
        "bingx|ABC-USDT|ABC-USDT-SWAP|swap|perpetual|0.0001|0.001|0.001|ABC|USDT|2|1",
        "bingx|NCSKABC-USDT|NCSKABC-USDT-SWAP|swap|perpetual|0|0|0|NCSKABC|USDT|0|1",
        "bingx|BTC-USDT|BTC-USDT-SWAP|swap|perpetual|0.1|0.0001|0.0001|BTC|USDT|5|1",
        "bingx|BTC-USDT|BTC-USDT-SPOT|spot|spot|0.01|0.000001|0.00001|BTC|USDT|5|1",
    ],
    "mexc": [
        "mexc|BTCUSDT|BTC-USDT-SPOT|spot|spot|0.01|1e-06|0|BTC|USDT|1|1",
        "mexc|AAPLONUSDT|AAPLON-USDT-SPOT|spot|tokenized_stock|0.001|1|0.01|AAPLON|USDT|0|1",
        "mexc|ETHUSDT|ETH-USDT-SPOT|spot|spot|0.01|0.0001|0.0001|ETH|USDT|0|1",
        "mexc|BTC_USDT|BTC-USDT-SWAP|swap|perpetual|0.1|1|1|BTC|USDT|0|0.0001",
        "mexc|TSLA_USDT|TSLA-USDT-SWAP|swap|stock_perpetual|0.01|1|1|TSLA|USDT|0|0.01",
    ],
    "arcus": [
        "arcus|BTC-PERP|BTC-USD-SWAP|swap|PERPETUAL|0.5|0.0001|0.0001|BTC|USD|10|1",
        "arcus|SOL-PERP|SOL-USD-SWAP|swap|PERPETUAL|0|0|0|SOL|USD|0|1",
    ],
    "aster": [
        "aster|ASTERUSDT|ASTER-USDT-SPOT|spot|spot|0.00001|0.01|1|ASTER|USDT|5|1",
        "aster|BTCUSDT|BTC-USDT-SWAP|swap|PERPETUAL|0.10|0.001|0.001|BTC|USDT|5|1",
        "aster|BTCUSDT_250926|BTC-USDT-SWAP|futures|CURRENT_QUARTER|0|0|0|BTC|USDT|0|1",
    ],
    "ondo": [
        "ondo|BTC-USD-PERP|BTC-USD-SWAP|swap|perpetual|0.1|0.001|0.001|BTC|USD|0|1",
        "ondo|AAPLon-USDC|AAPLon-USDC-SPOT|spot|spot|0.01|0.01|0.01|AAPLon|USDC|0|1",
    ],
    "extended": [
        "extended|BTC-USD|BTC-USD-SWAP|swap|PERPETUAL|1|0.00001|0.0001|BTC|USD|0|1",
        "extended|XAU-USD|XAU-USD-SWAP|swap|PERPETUAL|0.01|0.1|0.1|XAU|USD|0|1",
        "extended|EUR-USD|EUR-USD-SPOT|spot|SPOT|0|0|0|EUR|USD|0|1",
    ],
    "backpack": [
        "backpack|SOL_USDC|SOL-USDC-SPOT|spot|SPOT|0.01|0.01|0.01|SOL|USDC|0|1",
        "backpack|SOL_USDC_PERP|SOL-USDC-SWAP|swap|PERP|0.01|0.01|0.01|SOL|USDC|0|1",
        "backpack|BTC_USDC_261225|BTC-USDC-FUTURES|futures|DATED|0|0|0|BTC|USDC|0|1",
        "backpack|BTC_USDC_RFQ|BTC-USDC-RFQ|rfq|RFQ|0|0.1|1.0|BTC|USDC|0|1",
    ],
    "lighter": [
        "lighter|0|ETH-USDC-SWAP|swap|perp|0.01|0.0001|0.0050|ETH|USDC|10.000000|1",
        "lighter|2048|ETH-USDC-SPOT|spot|spot|0.01|1e-06|0.0050|ETH|USDC|10.000000|1",
        "lighter_robinhood|1|AAPL-USDC-SWAP|swap|perp|0.01|0.01|0.01|AAPL|USDC|1|1",
    ],
}
EVERY_EXCHANGE = ["arcus", "aster", "backpack", "binance", "bingx", "bitget", "bybit", "extended", "hyperliquid",
                  "kraken", "kucoin", "lighter", "mexc", "okx", "ondo"]
EQUITY = "binance|AAPL|AAPL-USDC-EQUITY|equity|equity|0|0.0001|0.0001|AAPL|USDC|1|1"


@pytest.fixture(scope="module")
def sims():
    # The listings are public: the Lighter simulator needs no keys.
    started = {name: (cls({}) if cls is LighterSim else cls()).start() for name, cls in SIMS.items()}
    yield started
    for sim in started.values():
        sim.stop()


@pytest.fixture
def hosts(sims, monkeypatch):
    monkeypatch.delenv("BINANCE_API_KEY", raising=False)
    for sim in sims.values():
        sim.reset()
        sim.serve_listings()
    urls = {name: sim.rest_url for name, sim in sims.items()}
    urls["binance_equity"] = sims["binance"].rest_url
    urls["lighter_robinhood"] = sims["lighter"].rest_url + "/robinhood"
    # An exchange without a simulator here gets a closed local port, never its
    # real host.
    for name in EVERY_EXCHANGE:
        urls.setdefault(name, "http://127.0.0.1:9")
    return urls


def failing(listings, status=503, match=lambda entry: True):
    """The listings with the matching ones answered by an error status."""
    return [(m, p, q, Reply.json(status, {"error": "unavailable"}) if match((m, p, q, d)) else d)
            for m, p, q, d in listings]


def lines(table):
    return ["|".join(row[c] for c in COLUMNS) for row in table.to_dicts()]


def by_exchange(rows):
    groups = {}
    for row in rows:
        name = row.split("|", 1)[0]
        groups.setdefault({"binance_coinm": "binance", "lighter_robinhood": "lighter"}.get(name, name), []).append(row)
    return groups


@pytest.mark.parametrize("exchange", sorted(EXPECTED))
def test_each_exchange_listing_gives_its_rows(hosts, exchange):
    table = _native._fetch_product_table_at(hosts, exchange, 5.0)
    assert isinstance(table, vorn.ProductTable)
    assert lines(table) == EXPECTED[exchange]


def test_each_exchange_asks_its_listings_in_order(hosts, sims):
    _native._fetch_product_table_at(hosts, "bybit", 5.0)
    assert [r["target"] for r in sims["bybit"].requests if r["path"] == "/v5/market/instruments-info"] == [
        "/v5/market/instruments-info?category=linear",
        "/v5/market/instruments-info?category=linear&cursor=page2",
        "/v5/market/instruments-info?category=inverse",
        "/v5/market/instruments-info?category=spot",
        "/v5/market/instruments-info?baseCoin=All&category=option",  # the client sends its pairs sorted
    ]
    _native._fetch_product_table_at(hosts, "hyperliquid", 5.0)
    import json
    bodies = [json.loads(r["body"]) for r in sims["hyperliquid"].requests if r["path"] == "/info"]
    assert bodies == [{"type": "meta"}, {"type": "perpDexs"}, {"type": "spotMeta"}, {"type": "meta", "dex": "xyz"},
                      {"type": "meta", "dex": "abc"}]


def test_binance_equities_need_the_key(hosts, sims, monkeypatch):
    monkeypatch.setenv("BINANCE_API_KEY", "equity-key")
    table = _native._fetch_product_table_at(hosts, "binance", 5.0)
    assert lines(table) == EXPECTED["binance"] + [EQUITY]
    equity = [r for r in sims["binance"].requests if r["path"] == "/sapi/v1/equity/market/exchangeInfo"]
    assert [r["headers"].get("x-mbx-apikey") for r in equity] == ["equity-key"]
    # A refused equity listing leaves the other markets.
    sims["binance"].serve_listings([entry for entry in BinanceSim.LISTINGS if "equity" not in entry[1]])
    assert lines(_native._fetch_product_table_at(hosts, "binance", 5.0)) == EXPECTED["binance"]


def test_all_exchanges_keep_those_that_delivered(hosts, sims):
    # Kraken's futures list fails.
    sims["kraken"].serve_listings(failing(KrakenSim.LISTINGS, match=lambda e: "derivatives" in e[1]))
    table = _native._fetch_product_table_at(hosts, None, 5.0)
    groups = by_exchange(lines(table))
    expected = {name: rows for name, rows in EXPECTED.items() if name != "kraken"}
    assert groups == expected
    # Each exchange's rows stay together.
    names = [group for row in lines(table) for group in by_exchange([row])]
    starts = [i for i, name in enumerate(names) if i == 0 or names[i - 1] != name]
    assert len(starts) == len(expected)


def test_all_exchanges_failing_raise_one_error(hosts, sims):
    for sim in sims.values():
        sim.serve_listings(failing(sim.LISTINGS))
    with pytest.raises(RuntimeError) as e:
        _native._fetch_product_table_at(hosts, None, 5.0)
    assert str(e.value) == "runtime error: Failed to fetch product tables from any exchange"


def test_one_exchange_failing_raises_its_error(hosts, sims):
    sims["okx"].serve_listings(failing(OkxSim.LISTINGS, 502, lambda e: e[2] == [("instType", "FUTURES")]))
    with pytest.raises(RuntimeError) as e:
        _native._fetch_product_table_at(hosts, "okx", 5.0)
    assert str(e.value) == 'HTTP request failed with status 502: {"error":"unavailable"}'
    sims["kucoin"].serve_listings([("GET", "/api/v2/symbols", [], {"code": "200000", "data": [{"symbol": "X"}]}),
                                   KucoinSim.LISTINGS[1]])
    with pytest.raises(RuntimeError) as e:
        _native._fetch_product_table_at(hosts, "kucoin", 5.0)
    assert str(e.value) == "failed to decode response: missing product table field: baseCurrency"


def test_one_exchange_listing_nothing_gives_an_empty_table(hosts, sims):
    sims["extended"].serve_listings([("GET", "/api/v1/info/markets", [], {"status": "OK", "data": []})])
    assert _native._fetch_product_table_at(hosts, "extended", 5.0).height == 0


def test_arguments_are_checked_before_anything_is_sent(hosts, sims):
    cases = [
        (dict(exchange_name="Binance"), ValueError, "Invalid exchange_name: Binance"),
        (dict(exchange_name=""), ValueError, "Invalid exchange_name: "),
        (dict(exchange_name="Binance", timeout=-1), ValueError, "HTTP timeout must be a positive finite number."),
        (dict(timeout=0), ValueError, "HTTP timeout must be a positive finite number."),
        (dict(timeout=float("nan")), ValueError, "HTTP timeout must be a positive finite number."),
        (dict(exchange_name=5), TypeError, "exchange_name"),
        (dict(timeout="10"), TypeError, "timeout"),
    ]
    for function in (vorn.fetch_product_table, vorn.fetch_product_table_async):
        for kwargs, error, text in cases:
            with pytest.raises(error) as e:
                function(**kwargs)
            assert text in str(e.value)
    assert all(not sim.requests for sim in sims.values())
    assert vorn.fetch_product_table.__text_signature__ == "(exchange_name=None, timeout=10.0)"
    assert vorn.fetch_product_table_async.__text_signature__ == "(exchange_name=None, timeout=10.0)"
    assert "_fetch_product_table_at" not in vorn.__all__


def test_async_fetch(hosts):
    async def main():
        one = await _native._fetch_product_table_at(hosts, "kucoin", 5.0, asynchronous=True)
        everything = await _native._fetch_product_table_at(hosts, None, 5.0, asynchronous=True)
        return one, everything

    one, everything = asyncio.run(main())
    assert lines(one) == EXPECTED["kucoin"]
    assert by_exchange(lines(everything)) == EXPECTED


def test_bybit_repeated_cursor_stops_with_an_error(hosts, sims):
    page = lambda cursor: {"retCode": 0, "retMsg": "OK", "result": {"list": [], "nextPageCursor": cursor}}
    sims["bybit"].serve_listings([
        ("GET", "/v5/market/instruments-info", [("category", "linear")], page("a")),
        ("GET", "/v5/market/instruments-info", [("category", "linear"), ("cursor", "a")], page("b")),
        ("GET", "/v5/market/instruments-info", [("category", "linear"), ("cursor", "b")], page("a")),
    ])
    with pytest.raises(RuntimeError) as e:
        _native._fetch_product_table_at(hosts, "bybit", 5.0)
    assert str(e.value) == "runtime error: Bybit instruments of category linear repeat the page cursor a"


def test_the_blocking_fetch_ends_at_its_deadline_against_a_stalled_exchange(hosts, sims):
    sims["okx"].listing_delay = 8.0
    start = time.monotonic()
    with pytest.raises(RuntimeError) as e:
        _native._fetch_product_table_at(hosts, "okx", 10.0, deadline=0.5)
    assert time.monotonic() - start < 2.0
    assert str(e.value) == "runtime error: Product table fetch from okx did not finish within 0.5 seconds"
    # In an all-exchange fetch the stalled exchange is dropped at the deadline.
    start = time.monotonic()
    table = _native._fetch_product_table_at(hosts, None, 10.0, deadline=3.0)
    assert time.monotonic() - start < 6.0
    assert "okx" not in by_exchange(lines(table))
    assert by_exchange(lines(table))["kucoin"] == EXPECTED["kucoin"]


def test_cancelling_the_awaitable_stops_every_exchange(hosts, sims):
    for sim in sims.values():
        sim.listing_delay = 2.0

    async def main():
        task = asyncio.ensure_future(_native._fetch_product_table_at(hosts, None, 10.0, asynchronous=True))
        for _ in range(250):  # until every exchange has its first request under way
            if all(sim.requests for sim in sims.values()):
                break
            await asyncio.sleep(0.02)
        await cancel_and_wait(task)

    asyncio.run(main())
    asked = {name: len(sim.requests) for name, sim in sims.items()}
    time.sleep(2.5)
    # Every exchange had one request under way; none asked for another after the cancel.
    assert all(n == 1 for n in asked.values()), asked
    assert {name: len(sim.requests) for name, sim in sims.items()} == asked
