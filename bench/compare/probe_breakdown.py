#!/usr/bin/env python3
"""Where one probe's CPU time goes, from a --perf run of scripts/bench.sh's window part.

    probe_breakdown.py WINDOW_FOLDER

WINDOW_FOLDER (window-N/ of the results) holds perf.data (cpu-clock samples with kernel call
chains of the window process and the echo helper), window.cost and window.wire. Every sample is
put to a thread role (workers, the answer reader, the window thread, the helper) and a stage by
its call chain (system call, kernel path or the user function it was in), and the sample counts
are scaled to the measured CPU microseconds per probe (our requests on the wire in the measured
span). perf's own cost is in the total; the shares are what to compare.
"""
import collections
import re
import subprocess
import sys

folder = sys.argv[1]
cost = dict(w.split('=', 1) for w in open(folder + '/window.cost').read().split()[1:])
start, end = float(cost['from']), float(cost['to'])
probes = 0
for line in open(folder + '/window.wire'):
    w = line.split()
    # TIME IP SRC > DST: ICMP echo request, id N, seq N, length 40 (ours: 32 bytes of data)
    if len(w) >= 14 and w[7] == 'request,' and w[13] == '40' and start <= float(w[0]) <= end:
        probes += 1
us_per_probe = (float(cost['cpu_s']) + float(cost['helper_cpu_s'])) * 1e6 / max(probes, 1)
script = subprocess.run(['perf', 'script', '-i', folder + '/perf.data', '-F', 'comm,pid,tid,ip,sym'],
                        capture_output=True, text=True).stdout.splitlines()
samples = []
cur = None
for line in script:
    m = re.match(r'^(\S+)\s+(\d+)/(\d+)', line)
    if m:
        cur = [m.group(1), int(m.group(2)), int(m.group(3)), []]
        samples.append(cur)
    elif line.strip() and cur is not None:
        parts = line.split(None, 1)
        cur[3].append(parts[1].strip() if len(parts) > 1 else '')
recv = collections.Counter(s[2] for s in samples if s[0] != 'echohelper' and any('recvfrom' in f or 'ReadAnswers' in f for f in s[3]))
reader = recv.most_common(1)[0][0] if recv else -1
def role(s):
    if s[0] == 'echohelper': return 'helper'
    if s[2] == s[1]: return 'window thread'
    if s[2] == reader: return 'answer reader'
    return 'workers'
rules = [
    ('sleep/answer wait: switch out+in', lambda f: any('futex_wait' in x or 'futex_do_wait' in x for x in f)),
    ('waking another thread (futex wake)', lambda f: any('futex_wake' in x for x in f)),
    ('send (request to the helper; the helper: ICMP, answer line)', lambda f: any('sys_sendto' in x or 'sendmsg' in x for x in f)),
    ('receive (answers; the helper: requests, replies)', lambda f: any('sys_recvfrom' in x or 'recvmsg' in x for x in f)),
    ('poll/epoll wait (switch out+in)', lambda f: any('poll' in x for x in f)),
    ('write/eventfd (wake window)', lambda f: any('sys_write' in x or 'eventfd' in x for x in f)),
    ('timer sleep (nanosleep)', lambda f: any('nanosleep' in x for x in f)),
    ('preempted on syscall return', lambda f: any('exit_to_user_mode_loop' in x for x in f)),
    ('other syscalls', lambda f: any('do_syscall_64' in x for x in f)),
    ('interrupts, preemption (kernel)', lambda f: f and re.match(r'^(finish_task_switch|_raw_spin|__schedule|irq|asm_|sysvec|__sysvec|hrtimer)', f[0]) is not None),
    ('resolve (getaddrinfo/inet_pton)', lambda f: f and re.search(r'getaddrinfo|gaih|inet_pton|inet_aton|ResolveIPv4|nss|__res', f[0]) is not None),
    ('row update, paint (Qt)', lambda f: f and re.search(r'Q[A-Z]|qt_|OnResult|SetItemText|MakeRowTexts|UpdateStats|Measurement|Report|g_main|glib|xcb|X11|_XReply|ft_|FT_|hb_', f[0]) is not None),
    ('client/protocol code', lambda f: f and re.search(r'echo_wire|EchoClient|IcmpSendEcho|Helper|Deliver|Format|Parse|Fields|_Hashtable|Call', f[0]) is not None),
    ('post (window message)', lambda f: f and re.search(r'PostMessage|Enqueue|Payload|Registry|Find', f[0]) is not None),
    ('allocation (malloc/free)', lambda f: f and re.search(r'malloc|free|_int_|tcache', f[0]) is not None),
    ('other user code', lambda f: True),
]
table = collections.defaultdict(collections.Counter)
for s in samples:
    for name, test in rules:
        if test(s[3]):
            table[role(s)][name] += 1
            break
total = len(samples)
print(f'{total} samples; {us_per_probe:.0f} us CPU per probe in all')
for r in ['workers', 'answer reader', 'window thread', 'helper']:
    c = table[r]
    n = sum(c.values())
    print(f'{r:14s} {us_per_probe * n / total:6.1f} us')
    for name, k in c.most_common():
        if us_per_probe * k / total >= 0.5:
            print(f'    {name:38s} {us_per_probe * k / total:6.1f}')
