// The Go reference of the encoder table: Go's image/png at its default level, and the shrink step as a Go program
// would do it (decode, 60 % nearest-neighbour with golang.org/x/image/draw, encode). For each PNG given, prints
// "<name> encode <ms> <bytes> shrink <ms> <bytes>": the median CPU time of the process (Go's collector included) over
// the runs asked for. The encode takes the decoded image; the shrink starts from the file's bytes, as ours does.
// Usage: go_png_reference RUNS FILE.png...
package main

import (
	"bytes"
	"fmt"
	"image"
	"image/png"
	"os"
	"path/filepath"
	"sort"
	"strconv"
	"strings"
	"syscall"
	"time"

	"golang.org/x/image/draw"
)

func cpuTime() time.Duration {
	var usage syscall.Rusage
	if err := syscall.Getrusage(syscall.RUSAGE_SELF, &usage); err != nil {
		panic(err)
	}
	return time.Duration(usage.Utime.Nano() + usage.Stime.Nano())
}

func medianMs(times []time.Duration) float64 {
	sort.Slice(times, func(i, j int) bool { return times[i] < times[j] })
	return float64(times[len(times)/2].Microseconds()) / 1000
}

func shrink(file []byte) (int, error) {
	source, err := png.Decode(bytes.NewReader(file))
	if err != nil {
		return 0, err
	}
	bounds := source.Bounds()
	target := image.NewRGBA(image.Rect(0, 0, bounds.Dx()*6/10, bounds.Dy()*6/10))
	draw.NearestNeighbor.Scale(target, target.Bounds(), source, bounds, draw.Src, nil)
	var out bytes.Buffer
	err = png.Encode(&out, target)
	return out.Len(), err
}

func main() {
	if len(os.Args) < 3 {
		fmt.Fprintln(os.Stderr, "usage: go_png_reference RUNS FILE.png...")
		os.Exit(2)
	}
	runs, err := strconv.Atoi(os.Args[1])
	if err != nil || runs < 1 {
		fmt.Fprintln(os.Stderr, "go_png_reference: RUNS must be a positive number")
		os.Exit(2)
	}
	for _, path := range os.Args[2:] {
		file, err := os.ReadFile(path)
		if err != nil {
			fmt.Fprintln(os.Stderr, "go_png_reference:", err)
			os.Exit(1)
		}
		decoded, err := png.Decode(bytes.NewReader(file))
		if err != nil {
			fmt.Fprintf(os.Stderr, "go_png_reference: %s: %v\n", path, err)
			os.Exit(1)
		}
		var encodeTimes, shrinkTimes []time.Duration
		encodedBytes, shrunkBytes := 0, 0
		for run := 0; run < runs; run++ {
			var out bytes.Buffer
			start := cpuTime()
			if err := png.Encode(&out, decoded); err != nil {
				panic(err)
			}
			encodeTimes = append(encodeTimes, cpuTime()-start)
			encodedBytes = out.Len()

			start = cpuTime()
			if shrunkBytes, err = shrink(file); err != nil {
				panic(err)
			}
			shrinkTimes = append(shrinkTimes, cpuTime()-start)
		}
		name := strings.TrimSuffix(filepath.Base(path), ".png")
		fmt.Printf("%s encode %.1f %d shrink %.1f %d\n", name, medianMs(encodeTimes), encodedBytes,
			medianMs(shrinkTimes), shrunkBytes)
	}
}
