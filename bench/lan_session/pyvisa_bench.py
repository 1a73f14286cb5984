"""The same exchanges through PyVISA with its pure-Python backend.

Prints one line per operation: NAME MEDIAN_US RATE_PER_S."""
import statistics
import sys
import time

import pyvisa


def measure(op, warmup, iterations):
    for _ in range(warmup):
        op()
    samples = []
    start = time.perf_counter()
    for _ in range(iterations):
        t0 = time.perf_counter()
        op()
        samples.append((time.perf_counter() - t0) * 1e6)
    total = time.perf_counter() - start
    return statistics.median(samples), iterations / total


def main():
    address, iterations, big_iterations = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    rm = pyvisa.ResourceManager("@py")
    inst = rm.open_resource(f"TCPIP::{address}::5025::SOCKET")
    inst.read_termination = "\n"
    inst.write_termination = "\n"
    inst.timeout = 10000
    inst.chunk_size = 1 << 20

    def query():
        float(inst.query(":FREQ?"))

    counter = [0]

    def set_with_status():
        counter[0] += 1
        inst.write(":FREQ %d" % (1000000000 + counter[0] % 1000))
        int(inst.query("*ESR?"))

    def big():
        inst.write("BLOB?")
        data = inst.read_bytes(1000000)
        assert len(data) == 1000000

    for name, op, warm, n in (("query", query, 50, iterations), ("set_status", set_with_status, 50, iterations),
                              ("big_read", big, 2, big_iterations)):
        median, rate = measure(op, warm, n)
        print(f"{name} {median:.1f} {rate:.1f}", flush=True)
    inst.close()
    rm.close()


if __name__ == "__main__":
    main()
