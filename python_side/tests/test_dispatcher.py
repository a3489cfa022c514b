import sys
import threading
import unittest

import oldb_infra


def _double(x):
    return 2 * x


def _fail(message):
    raise ValueError(message)


def _thread_name():
    return threading.current_thread().name


class DispatcherTest(unittest.TestCase):
    def setUp(self):
        self.dispatcher = oldb_infra.Dispatcher(max_workers=2)
        self.addCleanup(self.dispatcher.shutdown)

    def test_import_installs_one_dispatcher_in_sys(self):
        self.assertIsInstance(sys._oldb_infra, oldb_infra.Dispatcher)
        self.assertIs(oldb_infra.install(), sys._oldb_infra)

    def test_result_of_the_called_function(self):
        future = self.dispatcher.dispatch(__name__, "_double", (21,))
        self.assertEqual(future.result(timeout=5), 42)

    def test_error_of_the_function_is_raised_by_result(self):
        future = self.dispatcher.dispatch(__name__, "_fail", ("boom",))
        with self.assertRaisesRegex(ValueError, "boom"):
            future.result(timeout=5)

    def test_missing_module_or_function_fails_the_future_not_the_dispatch(self):
        cases = [("no_such_module_xyz", "f", ModuleNotFoundError),
                 (__name__, "no_such_function", AttributeError)]
        for module, function, error in cases:
            with self.subTest(module=module, function=function):
                future = self.dispatcher.dispatch(module, function, ())
                with self.assertRaises(error):
                    future.result(timeout=5)

    def test_bad_names_fail_the_dispatch(self):
        for module, function in [("", "f"), (None, "f"), ("m", ""), ("m", 3)]:
            with self.subTest(module=module, function=function):
                with self.assertRaises(TypeError):
                    self.dispatcher.dispatch(module, function, ())

    def test_done_callback_gets_the_future_on_a_worker_thread(self):
        seen = []
        done = threading.Event()

        def callback(future):
            seen.append((future.result(), threading.current_thread().name))
            done.set()

        future = self.dispatcher.dispatch(__name__, "_double", (4,))
        future.add_done_callback(callback)
        self.assertTrue(done.wait(5))
        self.assertEqual(seen[0][0], 8)

    def test_done_callback_of_a_finished_future_still_runs_on_a_worker(self):
        future = self.dispatcher.dispatch(__name__, "_double", (1,))
        future.result(timeout=5)
        names = []
        done = threading.Event()
        future.add_done_callback(
            lambda f: (names.append(threading.current_thread().name), done.set()))
        self.assertTrue(done.wait(5))
        self.assertTrue(names[0].startswith("oldb-dispatch"))

    def test_calls_run_on_the_dispatcher_threads(self):
        name = self.dispatcher.dispatch(__name__, "_thread_name", ()).result(timeout=5)
        self.assertTrue(name.startswith("oldb-dispatch"))

    def test_shut_down_dispatcher_refuses_calls(self):
        self.dispatcher.shutdown()
        with self.assertRaises(RuntimeError):
            self.dispatcher.dispatch(__name__, "_double", (1,))


if __name__ == "__main__":
    unittest.main()
