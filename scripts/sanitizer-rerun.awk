# SPDX-License-Identifier: MIT
# Reads a sanitizer build's ctest log and prints "rerun" when its failures are only ones that say nothing of
# Tessly's code, so that the failed tests are worth one more run:
#  - LeakSanitizer's own tracer crashed as a program ended ("Tracer caught signal 11");
#  - a leak whose every frame lies in the system's libraries: one of Qt's own threads ending as the program
#    ends, after every test in it passed. A leak of ours has a frame of ours, and comes back every run.
# Anything else (a failed test, another sanitizer's report, a leak with one of our frames) prints "stop".
/LeakSanitizer has encountered a fatal error/ { tracer = 1 }
/^\[  FAILED  \]/ { failed = 1 }
/ERROR: (AddressSanitizer|UndefinedBehaviorSanitizer)/ { other = 1 }
/runtime error:/ { other = 1 }
/^(Direct|Indirect) leak of/ { leaks = 1; inLeak = 1; next }
inLeak && /^ *#[0-9]+ / {
    # Frames in the sanitizer's own allocator or in a library of the system are not ours.
    if ($0 !~ /libsanitizer|\(\/lib\/|\(\/usr\/lib\//)
        ours = 1
    next
}
inLeak && !/^ *#[0-9]+ / { inLeak = 0 }
END {
    if (failed || other || ours)
        print "stop"
    else if (tracer || leaks)
        print "rerun"
    else
        print "stop"
}
