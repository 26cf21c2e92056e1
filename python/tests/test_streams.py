"""Streams as iterators and async iterators: waiting on their descriptors,
ending when their subscription or session ends, and waking on close."""
from __future__ import annotations

import asyncio
import threading
import time
import unittest

import tavrin
from tavrin import CatchClass, CatchFilter, InputKind, UsageClass

from .support import SimBox


class Streams(unittest.TestCase):
    def setUp(self) -> None:
        self.sim = SimBox("--press-every", "20", "--log-every", "25")
        self.addCleanup(self.sim.stop)
        self.device = tavrin.open(self.sim.port)
        self.addCleanup(self.device.close)

    def buttons(self) -> tavrin.InputStream:
        stream = self.device.input_events([CatchFilter.watch_class(UsageClass.BUTTON)])
        self.addCleanup(stream.close)
        return stream

    def test_iterating_input_edges_alternates_press_and_release(self) -> None:
        kinds = []
        for event in self.buttons():
            kinds.append(event.kind)
            if len(kinds) == 4:
                break
        self.assertIn(kinds, ([InputKind.PRESS, InputKind.RELEASE] * 2,
                              [InputKind.RELEASE, InputKind.PRESS] * 2))

    def test_two_streams_and_a_timer_share_one_event_loop(self) -> None:
        threads_before = threading.active_count()

        async def take(stream, count: int) -> list:
            items = []
            async for item in stream:
                items.append(item)
                if len(items) == count:
                    return items
            return items

        async def main() -> tuple[list, list, int]:
            ticks = 0
            done = asyncio.Event()

            async def timer() -> None:
                nonlocal ticks
                while not done.is_set():
                    await asyncio.sleep(0.01)
                    ticks += 1

            ticking = asyncio.create_task(timer())
            with self.device.logs() as logs:
                edges, lines = await asyncio.wait_for(
                    asyncio.gather(take(self.buttons(), 3), take(logs, 3)), timeout=5)
            done.set()
            await ticking
            return edges, lines, ticks

        edges, lines, ticks = asyncio.run(main())
        self.assertEqual(len(edges), 3)
        self.assertTrue(all(e.usage == tavrin.Usage.button(0) for e in edges))
        self.assertEqual(len(lines), 3)
        self.assertTrue(all(line.text.startswith("sim tick") for line in lines))
        # Waiting on the streams never blocked the loop: the timer ran
        # throughout (three log lines 25 ms apart take about 50 ms).
        self.assertGreaterEqual(ticks, 3)
        self.assertEqual(threading.active_count(), threads_before)

    def test_clones_sharing_a_descriptor_are_awaited_together(self) -> None:
        async def main() -> tuple:
            with self.device.logs() as first, first.clone() as second:
                return await asyncio.wait_for(
                    asyncio.gather(first.recv_async(), second.recv_async()), timeout=5)

        a, b = asyncio.run(main())
        self.assertNotEqual(a.text, b.text)  # each line goes to one reader

    def test_two_tasks_await_one_stream(self) -> None:
        async def main() -> tuple:
            with self.device.logs() as logs:
                return await asyncio.wait_for(
                    asyncio.gather(logs.recv_async(), logs.recv_async()), timeout=5)

        a, b = asyncio.run(main())
        self.assertNotEqual(a.text, b.text)

    def test_an_event_stream_ends_when_the_box_is_reset(self) -> None:
        stream = self.device.catch_events([CatchFilter.watch_class(UsageClass.BUTTON)])
        self.addCleanup(stream.close)
        stream.recv(timeout=2.0)
        self.device.reset()
        self.assertFalse(stream.is_connected)
        leftovers = list(stream)  # what was queued, then the end
        self.assertLessEqual(len(leftovers), 256)
        with self.assertRaises(tavrin.DisconnectedError):
            stream.recv(timeout=1.0)

    def test_a_log_stream_ends_with_its_session(self) -> None:
        logs = self.device.logs()
        self.addCleanup(logs.close)
        logs.recv(timeout=2.0)
        self.device.close()
        started = time.monotonic()
        list(logs)
        self.assertLess(time.monotonic() - started, 2.0)

    def test_an_async_iteration_ends_with_its_session(self) -> None:
        async def main() -> int:
            count = 0
            async for _ in self.device.logs():
                count += 1
                if count == 1:
                    self.device.close()
            return count

        self.assertGreaterEqual(asyncio.run(asyncio.wait_for(main(), timeout=5)), 1)

    def test_closing_wakes_a_blocked_reader(self) -> None:
        stream = self.device.catch_events([CatchFilter.traffic_class(CatchClass.HID_OUT)])
        outcome: list[BaseException] = []

        def read() -> None:
            try:
                stream.recv()
            except BaseException as e:
                outcome.append(e)

        reader = threading.Thread(target=read)
        reader.start()
        time.sleep(0.05)  # let it block
        stream.close()
        reader.join(timeout=2.0)
        self.assertFalse(reader.is_alive())
        self.assertIsInstance(outcome[0], ValueError)

    def test_closing_ends_an_async_iteration(self) -> None:
        stream = self.device.catch_events([CatchFilter.traffic_class(CatchClass.HID_OUT)])

        async def main() -> list:
            asyncio.get_running_loop().call_later(0.05, stream.close)
            return [e async for e in stream]

        self.assertEqual(asyncio.run(asyncio.wait_for(main(), timeout=5)), [])

    def test_a_quiet_stream_times_out(self) -> None:
        stream = self.device.catch_events([CatchFilter.traffic_class(CatchClass.HID_OUT)])
        self.addCleanup(stream.close)
        started = time.monotonic()
        with self.assertRaises(TimeoutError):
            stream.recv(timeout=0.2)
        self.assertGreaterEqual(time.monotonic() - started, 0.2)
        self.assertIsNone(stream.try_recv())


if __name__ == "__main__":
    unittest.main()
