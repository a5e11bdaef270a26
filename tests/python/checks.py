"""Checks that many test modules share (conftest.py has pytest rewrite their asserts)."""

import asyncio

import pytest


def expect_error(make, exc, text):
    """make() raises `exc`, with exactly `text` when one is given."""
    with pytest.raises(exc) as info:
        make()
    if text:
        assert str(info.value) == text


def expect_errors(cases):
    """Each (make, exception type, text or None) as expect_error."""
    for make, exc, text in cases:
        expect_error(make, exc, text)


def expect_unsent_refusal(sim, make, text):
    """make() raises ValueError with exactly `text`, and the simulated exchange received nothing."""
    expect_error(make, ValueError, text)
    assert sim.requests == []


def expect_refusals(client, cases):
    """Each ("public" or "private", name, params, text): the request raises ValueError with exactly that text."""
    for kind, name, params, text in cases:
        call = client.public_request_json if kind == "public" else client.private_request_json
        with pytest.raises(ValueError) as info:
            call(name, params)
        assert str(info.value) == text


async def cancel_and_wait(task):
    """Cancels a task that is still waiting; it must end cancelled."""
    task.cancel()
    with pytest.raises(asyncio.CancelledError):
        await task
