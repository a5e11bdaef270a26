"""The default stream URLs of the Binance socket classes, as Binance documents
them. Every other test points the classes at the simulated exchange, so only
these cases notice a default that drifts."""

import pytest

from vorn._native import BinanceEquityWebSocketClient, BinancePublicWebSocketClient


@pytest.mark.parametrize(
    "profile, url",
    [
        ("spot", "wss://stream.binance.com:9443/ws"),
        ("alpha", "wss://nbstream.binance.com/w3w/wsa/stream/stream"),
        ("coin_futures", "wss://dstream.binance.com/ws"),
        ("futures_public", "wss://fstream.binance.com/public/ws"),
        ("futures_market", "wss://fstream.binance.com/market/ws"),
        ("options_public", "wss://fstream.binance.com/public/ws"),
        ("options_market", "wss://fstream.binance.com/market/ws"),
    ],
)
def test_market_stream_defaults(profile, url):
    assert BinancePublicWebSocketClient(profile=profile).url() == url


@pytest.mark.parametrize(
    "stream, kwargs, url",
    [
        ("price", {}, "wss://nbstream.binance.com/equity/ws/price"),
        ("quote", {"product_symbol": "AAPL-USD-EQUITY"}, "wss://nbstream.binance.com/equity/ws/AAPL@quote"),
        ("order_report", {"listen_key": "k1"}, "wss://nbstream.binance.com/equity/ws/k1@orderReport"),
    ],
)
def test_equity_stream_defaults(stream, kwargs, url):
    assert BinanceEquityWebSocketClient(stream, **kwargs).url() == url
