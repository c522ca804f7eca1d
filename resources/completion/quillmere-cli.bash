# bash completion for quillmere-cli
_quillmere_cli()
{
    local cur prev words cword
    _init_completion 2>/dev/null || {
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD-1]}
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    }
    local commands="audio burn burn-image convert drives duration eject erase help image info load vdrive"
    local drive="--drive --external-first --aspi-library --command-log"
    if ((cword == 1)); then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi
    case $prev in
        -o | --aspi-library | --command-log | --boot)
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
        --drive | --speed | --cache-mb | --pause-ms | --volume | --title | --performer | \
            --import-session)
            return ;;
    esac
    local options=""
    case ${words[1]} in
        image) options="-o --volume --joliet --no-joliet --iso9660-1999 --no-iso9660-1999 --udf
            --no-udf --exclude-hidden --boot --cache-mb" ;;
        burn) options="$drive --volume --joliet --no-joliet --iso9660-1999 --no-iso9660-1999 --udf
            --no-udf --exclude-hidden --boot --import-session --import-last --finalize --test
            --speed --cache-mb --verify --eject --overburn" ;;
        burn-image) options="$drive --speed --eject --overburn" ;;
        erase) options="$drive --full" ;;
        audio) options="$drive --tao --pause-ms --finalize --test --speed --cache-mb --opc --title
            --performer --no-cd-text" ;;
        convert) options="-o" ;;
        drives) options="--external-first --aspi-library --command-log" ;;
        info | eject | load) options="$drive" ;;
        help)
            ((cword == 2)) && COMPREPLY=($(compgen -W "$commands" -- "$cur"))
            return ;;
        vdrive)
            if ((cword == 2)); then
                COMPREPLY=($(compgen -W "insert eject status export fault set" -- "$cur"))
            elif ((cword == 3)); then
                case ${words[2]} in
                    insert) COMPREPLY=($(compgen -W "cd-r cd-rw dvd-r dvd-rw dvd-rw-ro dvd+r dvd+rw
                        dvd+r-dl dvd-ram bd-r bd-re hddvd-r" -- "$cur")) ;;
                    fault) COMPREPLY=($(compgen -W "list clear medium-change refuse:cue-sheet
                        refuse:blank refuse:format refuse:sync refuse:close" -- "$cur")) ;;
                    set) COMPREPLY=($(compgen -W "pacing= progress-polls=" -- "$cur")) ;;
                    export) COMPREPLY=($(compgen -f -- "$cur")) ;;
                esac
            fi
            return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options --help" -- "$cur"))
    else
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}
complete -o filenames -F _quillmere_cli quillmere-cli
