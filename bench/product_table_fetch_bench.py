"""Product-table fetch: all exchanges at once against the slowest single
exchange, and rows per second against a plain Python loop over the same JSON.

    python bench/product_table_fetch_bench.py [--scale 40] [--latency 0.02]

The simulated exchanges run in a child process and serve their instrument
lists with every list of instruments repeated `scale` times, each answer
after `latency` seconds. The exchanges whose REST clients are not in the
module fail at once, as they do in a real fetch.
"""

import argparse
import contextlib
import json
import os
import subprocess
import sys
import time
import urllib.request

import harness  # noqa: F401  (puts tests/ on the path)

from vorn import _native

EXCHANGES = ["backpack", "binance", "bitget", "bybit", "extended", "hyperliquid", "kraken", "kucoin", "lighter",
             "okx"]


def repeated(document, scale):
    """The document with each outermost list of objects (the instruments)
    repeated `scale` times; lists inside an instrument stay as they are."""
    if isinstance(document, list):
        if document and all(isinstance(i, dict) for i in document):
            return document * scale
        return [repeated(item, scale) for item in document]
    if isinstance(document, dict):
        return {k: repeated(v, scale) for k, v in document.items()}
    return document


def serve(scale, latency, only):
    """Child process: the simulated exchanges, their addresses on one line."""
    from sim.base import Reply
    from sim.backpack_server import BackpackSim
    from sim.binance_server import BinanceSim
    from sim.bitget_server import BitgetSim
    from sim.bybit_server import BybitSim
    from sim.extended_server import ExtendedSim
    from sim.hyperliquid_server import HyperliquidSim
    from sim.kraken_server import KrakenSim
    from sim.kucoin_server import KucoinSim
    from sim.lighter_server import LighterSim
    from sim.okx_server import OkxSim

    classes = [BackpackSim, BinanceSim, BitgetSim, BybitSim, ExtendedSim, HyperliquidSim, KrakenSim, KucoinSim,
               LighterSim, OkxSim]
    urls = {}
    for name, cls in zip(EXCHANGES, classes):
        if only and name != only:
            continue
        sim = (cls({}) if cls is LighterSim else cls()).start()
        sim.record = False
        # Answers encoded once, so that the host's own JSON work stays out of the timing.
        sim.serve_listings([(m, p, q, d if isinstance(d, Reply) else Reply.json(200, repeated(d, scale)))
                            for m, p, q, d in cls.LISTINGS])
        sim.listing_delay = latency
        urls[name] = sim.rest_url
    if "lighter" in urls:
        urls["lighter_robinhood"] = urls["lighter"] + "/robinhood"
    print(json.dumps(urls), flush=True)
    sys.stdin.read()


def best_wall(fn, rounds):
    fn()
    best = float("inf")
    for _ in range(rounds):
        w = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - w)
    return best


def python_binance_rows(spot, futures):
    """The Binance spot and USD-M rows, by a plain Python loop."""
    rows = []
    for item in spot["symbols"]:
        f = {x["filterType"]: x for x in item.get("filters", [])}
        rows.append({"exchange": "binance", "exchange_symbol": item["symbol"],
                     "product_symbol": f"{item['baseAsset']}-{item['quoteAsset']}-SPOT", "product_type": "spot",
                     "exchange_type": "spot", "price_precision": f.get("PRICE_FILTER", {}).get("tickSize", "0"),
                     "size_precision": f.get("LOT_SIZE", {}).get("stepSize", "0"),
                     "min_size": f.get("LOT_SIZE", {}).get("minQty", "0"), "base_currency": item["baseAsset"],
                     "quote_currency": item["quoteAsset"],
                     "min_notional": str(float(f.get("NOTIONAL", {}).get("minNotional", "0"))),
                     "size_per_contract": "1"})
    for item in futures["symbols"]:
        f = {x["filterType"]: x for x in item.get("filters", [])}
        symbol, kind = item["symbol"], item.get("contractType", "")
        expiry = symbol.split("_", 1)[1] if "_" in symbol else None
        product = f"{item['baseAsset']}-{item['quoteAsset']}" + (f"-{expiry}" if expiry is not None else "") + "-SWAP"
        rows.append({"exchange": "binance", "exchange_symbol": symbol, "product_symbol": product,
                     "product_type": "swap" if kind in ("PERPETUAL", "TRADIFI_PERPETUAL") else "futures",
                     "exchange_type": kind, "price_precision": f.get("PRICE_FILTER", {}).get("tickSize", "0"),
                     "size_precision": f.get("LOT_SIZE", {}).get("stepSize", "0"),
                     "min_size": f.get("LOT_SIZE", {}).get("minQty", "0"), "base_currency": item["baseAsset"],
                     "quote_currency": item["quoteAsset"],
                     "min_notional": f.get("MIN_NOTIONAL", {}).get("notional", "0"), "size_per_contract": "1"})
    return rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--scale", type=int, default=40)
    ap.add_argument("--latency", type=float, default=0.02)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--rows-scale", type=int, default=2000, help="list repetition for the rows-per-second part")
    ap.add_argument("--serve", action="store_true", help=argparse.SUPPRESS)
    ap.add_argument("--only", default="", help=argparse.SUPPRESS)
    args = ap.parse_args()
    if args.serve:
        serve(args.scale, args.latency, args.only)
        return

    with hosts(args.scale, args.latency) as urls:
        single = {}
        rows = {}
        for name in EXCHANGES:
            rows[name] = _native._fetch_product_table_at(urls, name, 30.0).height
            single[name] = best_wall(lambda: _native._fetch_product_table_at(urls, name, 30.0), args.rounds)
        everything = best_wall(lambda: _native._fetch_product_table_at(urls, None, 30.0), args.rounds)
        total = _native._fetch_product_table_at(urls, None, 30.0).height
    slowest = max(single, key=single.get)
    print(f"all-exchange fetch, lists x{args.scale}, {args.latency * 1000:.0f} ms per answer")
    for name in EXCHANGES:
        print(f"  {name:12s} {rows[name]:7d} rows {single[name] * 1000:9.1f} ms")
    print(f"  {'all':12s} {total:7d} rows {everything * 1000:9.1f} ms")
    print(f"  all / slowest single ({slowest}): {everything / single[slowest]:.2f}x (target at most 1.2x)")

    # Rows per second, no latency: vorn's Binance spot and USD-M rows end to
    # end (HTTP over loopback, JSON, rows, table) against json.loads plus a
    # Python loop over the same bytes, already downloaded.
    with hosts(args.rows_scale, 0.0, "binance") as urls:
        base = urls["binance"]
        spot_bytes = urllib.request.urlopen(base + "/api/v3/exchangeInfo").read()
        futures_bytes = urllib.request.urlopen(base + "/fapi/v1/exchangeInfo").read()
        n = len(python_binance_rows(json.loads(spot_bytes), json.loads(futures_bytes)))
        py = best_wall(lambda: python_binance_rows(json.loads(spot_bytes), json.loads(futures_bytes)), args.rounds)
        vorn_rows = _native._fetch_product_table_at(urls, "binance", 30.0).height
        vorn_wall = best_wall(lambda: _native._fetch_product_table_at(urls, "binance", 30.0), args.rounds)
    print(f"rows per second, lists x{args.rows_scale}")
    print(f"  {'vorn binance fetch (HTTP included)':40s} {vorn_rows:8d} rows {vorn_rows / vorn_wall:12.0f} rows/s")
    print(f"  {'Python json.loads + loop':40s} {n:8d} rows {n / py:12.0f} rows/s")
    print(f"  vorn / Python: {(vorn_rows / vorn_wall) / (n / py):.2f}x")


@contextlib.contextmanager
def hosts(scale, latency, only=""):
    child = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--serve", "--scale", str(scale),
                              "--latency", str(latency), "--only", only], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             text=True, cwd=harness.TESTS)
    try:
        yield json.loads(child.stdout.readline())
    finally:
        child.stdin.close()
        child.terminate()
        child.wait()


if __name__ == "__main__":
    main()
