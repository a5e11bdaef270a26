import inspect
import re
import sys
import time

import pytest

from vorn import _native as n

# Functions 7 to 20 of the module, in registration order, with their
# signatures.
SIGNATURES = [
    ("exchange_names", "()"),
    ("order_side_parse", "(value)"),
    ("order_side_to_exchange", "(side, exchange)"),
    ("order_side_is_buy", "(side)"),
    ("generate_timestamp_ms", "()"),
    ("generate_timestamp_iso", "()"),
    ("get_decimal_places", "(value)"),
    ("reverse_decimal_places", "(decimal_places)"),
    ("bybit_convert_timeframe", "(timeframe)"),
    ("kucoin_convert_timeframe", "(timeframe)"),
    ("address_to_bytes", "(address)"),
    ("sanitize_url", "(url)"),
    ("sanitize_message", "(message)"),
    ("sanitize_request", "(request)"),
]


def test_registration_order_and_signatures():
    names = n.__all__
    positions = [names.index(name) for name, _ in SIGNATURES]
    assert positions == sorted(positions)
    assert names[-len(SIGNATURES):] == [name for name, _ in SIGNATURES]
    for name, sig in SIGNATURES:
        fn = getattr(n, name)
        assert fn.__text_signature__ == sig
        assert fn.__doc__ is None  # nothing after the signature
        assert str(inspect.signature(fn)) == sig


def test_exchange_names():
    names = n.exchange_names()
    assert len(names) == 15 and names == sorted(names)
    assert names[0] == "arcus" and names[-1] == "ondo"


@pytest.mark.parametrize("value, parsed", [(" BUY ", "BUY"), ("Sell", "SELL"), ("\u3000buy\n", "BUY")])
def test_order_side_parse(value, parsed):
    assert n.order_side_parse(value) == parsed
    assert n.order_side_is_buy(value) is (parsed == "BUY")


@pytest.mark.parametrize("value, text", [
    ("b", 'Unknown order side: "b"'),
    ("long", 'Unknown order side: "long"'),
    ('"x"\t', 'Unknown order side: "\\"x\\"\\t"'),
    ("\x1b", 'Unknown order side: "\\u{1b}"'),
])
def test_order_side_refusals(value, text):
    for fn in (n.order_side_parse, n.order_side_is_buy):
        with pytest.raises(ValueError) as info:
            fn(value)
        assert str(info.value) == text


@pytest.mark.parametrize("side, exchange, result", [
    ("buy", "Bybit", "Buy"),
    ("SELL", "bybit", "Sell"),
    ("buy", "backpack", "Bid"),
    ("sell", "BACKPACK", "Ask"),
    ("sell", "binance", "SELL"),
    ("buy", "okx", "buy"),
    ("buy", "Lighter", ValueError("lighter expresses side as a boolean; use OrderSide.is_buy() instead")),
    ("sell", "hyperliquid", ValueError("hyperliquid expresses side as a boolean; use OrderSide.is_buy() instead")),
    ("buy", " binance", ValueError('No OrderSide mapping for exchange: " binance"')),
    ("long", "binance", ValueError('Unknown order side: "long"')),
])
def test_order_side_to_exchange(side, exchange, result):
    if isinstance(result, Exception):
        with pytest.raises(ValueError) as info:
            n.order_side_to_exchange(side, exchange)
        assert str(info.value) == str(result)
    else:
        assert n.order_side_to_exchange(side=side, exchange=exchange) == result


def test_timestamps():
    before = int(time.time() * 1000)
    ms = n.generate_timestamp_ms()
    iso = n.generate_timestamp_iso()
    after = int(time.time() * 1000) + 1
    assert before <= ms <= after
    assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z", iso)
    with pytest.raises(TypeError):
        n.generate_timestamp_ms(1)


@pytest.mark.parametrize("value, places", [
    (0.1, 1), (-2.5, 1), (100.0, 0), (0.30000000000000004, 17), (5e-324, 324), (1e-7, 7), (3, 0), (True, 0),
    (sys.float_info.max, 0),
])
def test_get_decimal_places(value, places):
    assert n.get_decimal_places(value) == places


@pytest.mark.parametrize("value", [float("nan"), float("inf"), -float("inf")])
def test_get_decimal_places_refuses_non_finite(value):
    with pytest.raises(ValueError) as info:
        n.get_decimal_places(value)
    assert str(info.value) == "value must be finite"


def test_get_decimal_places_argument_kind():
    class Price:
        def __float__(self):
            return 0.25

    assert n.get_decimal_places(Price()) == 2
    with pytest.raises(TypeError):
        n.get_decimal_places("0.1")


@pytest.mark.parametrize("places, value", [
    (2, 0.01), (0, 1.0), (-3, 1000.0), (1, 0.1), (400, 0.0), (-400, float("inf")),
    # The most negative count is as far above one as any other huge count.
    (-(2**31), float("inf")), (2**31 - 1, 0.0),
])
def test_reverse_decimal_places(places, value):
    assert n.reverse_decimal_places(places) == value


@pytest.mark.parametrize("bad", [2**31, -(2**31) - 1, 1.0, "2"])
def test_reverse_decimal_places_argument_range(bad):
    with pytest.raises(TypeError) as info:
        n.reverse_decimal_places(bad)
    assert "decimal_places" in str(info.value)


@pytest.mark.parametrize("tf, bybit, kucoin", [
    ("1m", "1", "1min"), ("1h", "60", "1hour"), ("8h", None, "8hour"), ("12h", "720", "12hour"),
    ("1d", "D", "1day"), ("1w", "W", "1week"), ("1M", "M", "1month"), ("1H", None, None),
])
def test_timeframes(tf, bybit, kucoin):
    for fn, expected in ((n.bybit_convert_timeframe, bybit), (n.kucoin_convert_timeframe, kucoin)):
        if expected is None:
            with pytest.raises(ValueError) as info:
                fn(tf)
            assert str(info.value) == "timeframe not supported"
        else:
            assert fn(timeframe=tf) == expected


@pytest.mark.parametrize("address, result", [
    ("0xAbCd", b"\xab\xcd"),
    ("", b""),
    ("0x", b""),
    ("0X12", "invalid hexadecimal address: Invalid character 'X' at position 1"),
    ("abc", "invalid hexadecimal address: Odd number of digits"),
    ("0xzz", "invalid hexadecimal address: Invalid character 'z' at position 0"),
])
def test_address_to_bytes(address, result):
    if isinstance(result, bytes):
        assert n.address_to_bytes(address) == result
    else:
        with pytest.raises(ValueError) as info:
            n.address_to_bytes(address)
        assert str(info.value) == result


@pytest.mark.parametrize("fn", [
    n.order_side_parse, n.order_side_is_buy, n.bybit_convert_timeframe, n.kucoin_convert_timeframe,
    n.address_to_bytes, n.sanitize_url, n.sanitize_message, n.sanitize_request,
])
def test_str_parameters_take_only_str(fn):
    with pytest.raises(TypeError):
        fn(b"buy")
    with pytest.raises(TypeError):
        fn()


@pytest.mark.parametrize("url, reduced", [
    ("https://bücher.de/x?key=secret", "https://xn--bcher-kva.de/x"),
    ("http://127.1:8080/a", "http://127.0.0.1:8080/a"),
    ("http://[0:0::1]/a#f", "http://[::1]/a"),
    ("https://1.2.3.4.5/x", "<redacted-url>"),
])
def test_sanitize_url_writes_hosts_as_the_url_standard_does(url, reduced):
    assert n.sanitize_url(url) == reduced


def test_sanitizers_return_text():
    assert n.sanitize_url("https://user:pw@example.com/path?key=secret") == "https://example.com/path"
    assert "secret" not in n.sanitize_message("GET https://example.com/x?signature=secret failed")
    assert isinstance(n.sanitize_request("GET https://example.com/x?signature=secret"), str)
